/*
 * Checks text files from Assign through Reset, Rewrite or Append to Close, with 128-byte buffering
 * and Ctrl-Z as the end-of-file mark. The fixture resets the run-time state for each test, and
 * files are prepared and inspected through the machine's drive. Errors are mostly deferred and
 * fetched with IoResult; an unchecked one ends the program and is therefore tested in a child
 * process.
 */
#include <gtest/gtest.h>

#include "fixtures/ChildProgram.h"
#include "fixtures/TestMachine.h"
#include "pc/dos/Files.h"
#include "support/runtime/InOut.h"
#include "support/runtime/Program.h"
#include "support/runtime/TextFile.h"

namespace {

using namespace support::runtime;

class TextFiles : public testing::Test {
protected:
    TextFiles() { ResetRunTime(); }
    TestMachine machine;
};

// Eof is asked before each read, so an empty file, or one starting with Ctrl-Z, gives no lines.
std::vector<std::string> ReadAll(const std::string& name) {
    TextFile file;
    Assign(file, name);
    Reset(file);
    std::vector<std::string> lines;
    while (!Eof(file)) lines.push_back(ReadLine(file));
    Close(file);
    return lines;
}

// The same file one character at a time, up to the end-of-file mark.
std::string ReadAllByChar(const std::string& name) {
    TextFile file;
    Assign(file, name);
    Reset(file);
    std::string text;
    while (!Eof(file)) text.push_back(ReadChar(file));
    Close(file);
    return text;
}

TEST_F(TextFiles, LinesEndAtCrLfAndAtCtrlZAndLongLinesAreCut) {
    struct Case {
        const char* what;
        std::string contents;
        std::vector<std::string> lines;
    };
    // A lone LF ends a line as CR LF does. Of 300 characters the first 255 are kept and the rest
    // dropped, so the next read starts at "next" and not at the leftover 45. In the last case 127
    // characters and the CR fill the buffer exactly, which puts the LF into the next one.
    const Case cases[] = {
        {"plain", "one\r\ntwo\r\n", {"one", "two"}},
        {"last line without CR LF", "one\r\ntwo", {"one", "two"}},
        {"Ctrl-Z in the middle", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
        {"Ctrl-Z at the start", "\x1Aone\r\n", {}},
        {"host line ends", "one\ntwo\n", {"one", "two"}},
        {"empty lines", "\r\n\r\nx", {"", "", "x"}},
        {"300 characters", std::string(300, 'a') + "\r\nnext\r\n", {std::string(255, 'a'), "next"}},
        {"a line across the buffer", std::string(127, 'b') + "\r\n" + std::string(200, 'c'),
         {std::string(127, 'b'), std::string(200, 'c')}},
    };
    for (const Case& c : cases) {
        machine.WriteFile("IN.TXT", c.contents);
        EXPECT_EQ(ReadAll("IN.TXT"), c.lines) << c.what;
        // Character reads pass CR and LF through unchanged and stop at the first Ctrl-Z. Without
        // one, find gives npos and substr keeps the whole text.
        EXPECT_EQ(ReadAllByChar("IN.TXT"), c.contents.substr(0, c.contents.find('\x1A'))) << c.what;
    }
}

TEST_F(TextFiles, ReadCharGivesCtrlZAtTheEnd) {
    machine.WriteFile("IN.TXT", "ab");
    TextFile file;
    Assign(file, "IN.TXT");
    Reset(file);
    EXPECT_EQ(ReadChar(file), 'a');
    EXPECT_EQ(ReadChar(file), 'b');
    EXPECT_TRUE(Eof(file));
    // Reading past the end gives Ctrl-Z again and raises no error, although the call is a checked
    // one.
    EXPECT_EQ(ReadChar(file), '\x1A');
}

TEST_F(TextFiles, AClosedFileIsNotReadFromWhatItsBufferStillHolds) {
    machine.WriteFile("IN.TXT", "abc");
    TextFile file;
    Assign(file, "IN.TXT");
    Reset(file);
    // One read has fetched the whole small file, so b and c are still in the buffer when it is
    // closed.
    EXPECT_EQ(ReadChar(file), 'a');
    Close(file);
    EXPECT_TRUE(Eof(file, IoCheck::Deferred));
    EXPECT_EQ(IoResult(), kFileNotOpen);
    EXPECT_EQ(ReadChar(file, IoCheck::Deferred), '\x1A');
    EXPECT_EQ(IoResult(), kFileNotOpen);
}

TEST_F(TextFiles, RewriteTruncatesAndCloseWritesWhatIsLeft) {
    machine.WriteFile("OUT.TXT", "old contents that are longer");
    TextFile file;
    Assign(file, "OUT.TXT");
    Rewrite(file);
    Write(file, "new ");
    WriteLine(file, "line");
    // Rewrite has already emptied the file, while the ten bytes written so far wait in the buffer.
    // With the 300 below there are 310: two buffers of 128 go out and 54 stay until Close.
    EXPECT_EQ(machine.ReadFile("OUT.TXT"), "");  // a disk file is buffered
    Write(file, std::string(300, 'x'));
    EXPECT_EQ(machine.ReadFile("OUT.TXT").size(), 256u);  // two buffers full went out
    Close(file);
    EXPECT_EQ(machine.ReadFile("OUT.TXT"), "new line\r\n" + std::string(300, 'x'));
}

TEST_F(TextFiles, AppendCutsAtTheFirstCtrlZAmongTheLast128Bytes) {
    struct Case {
        const char* what;
        std::string contents, expected;
    };
    // 202 bytes in all: the last 128 start at offset 74, so the Ctrl-Z at offset 1 is not searched
    // for and remains.
    std::string early = "a\x1A" + std::string(200, 'b');
    const Case cases[] = {
        {"no Ctrl-Z", "line\r\n", "line\r\nmore"},
        {"Ctrl-Z last", "line\r\n\x1A", "line\r\nmore"},
        {"two Ctrl-Z near the end", "li\x1Ane\x1A", "limore"},
        {"Ctrl-Z before the last 128 bytes stays", early, early + "more"},
        {"empty file", "", "more"},
    };
    for (const Case& c : cases) {
        machine.WriteFile("LOG.TXT", c.contents);
        TextFile file;
        Assign(file, "LOG.TXT");
        Append(file);
        Write(file, "more");
        Close(file);
        EXPECT_EQ(machine.ReadFile("LOG.TXT"), c.expected) << c.what;
    }
}

TEST_F(TextFiles, WrongStatesGiveTheFileLayerErrors) {
    machine.WriteFile("IN.TXT", "x");
    TextFile file;
    // The steps build on each other, taking one record through unassigned, assigned, open for
    // input, closed and open for output. IoResult is read after each failure, which also clears it
    // for the next step.
    Write(file, "x", IoCheck::Deferred);
    EXPECT_EQ(IoResult(), kFileNotOpen);  // never assigned
    Reset(file, IoCheck::Deferred);
    EXPECT_EQ(IoResult(), kFileNotAssigned);
    Assign(file, "IN.TXT");
    Eof(file, IoCheck::Deferred);
    EXPECT_EQ(IoResult(), kFileNotOpen);
    Reset(file);
    Write(file, "x", IoCheck::Deferred);
    EXPECT_EQ(IoResult(), kFileNotOpenForOutput);
    Close(file);
    Close(file, IoCheck::Deferred);
    EXPECT_EQ(IoResult(), kFileNotOpen);
    Rewrite(file);
    EXPECT_TRUE(Eof(file, IoCheck::Deferred));
    EXPECT_EQ(IoResult(), kFileNotOpenForInput);
    ReadLine(file, IoCheck::Deferred);
    EXPECT_EQ(IoResult(), kFileNotOpenForInput);
    EXPECT_EQ(IoResult(), 0);  // reading cleared it
    Close(file);
}

TEST_F(TextFiles, MissingFilesAndTooLongNames) {
    TextFile file;
    Assign(file, "NOPE.TXT");
    Reset(file, IoCheck::Deferred);
    EXPECT_EQ(IoResult(), 2);
    EXPECT_EQ(file.mode, kModeClosed);
    Append(file, IoCheck::Deferred);
    EXPECT_EQ(IoResult(), 2);
    // A name this long is not stored at all, not even shortened: the name field stays empty and
    // Rewrite reports path not found.
    Assign(file, std::string(80, 'A'));
    Rewrite(file, IoCheck::Deferred);
    EXPECT_EQ(IoResult(), 3);
    EXPECT_EQ(file.name[0], 0);
}

TEST_F(TextFiles, StandardOutputGoesOutAtEveryWrite) {
    std::string seen;
    // The device callback collects what leaves the program, so output can be seen without closing
    // or flushing the file.
    pc::dos::SetConsoleDevice(nullptr, [&](std::span<const uint8_t> from) { seen.append(from.begin(), from.end()); });
    Write(Output(), "ab");
    EXPECT_EQ(seen, "ab");
    WriteLine(Output(), std::string(200, 'z'));
    EXPECT_EQ(seen, "ab" + std::string(200, 'z') + "\r\n");
}

// Gives the source line of the Reset call below. Lines added or removed in between would make the
// expected position wrong.
constexpr int kUncheckedLine = __LINE__ + 4;
void UncheckedMissingFile() {
    static TextFile file;
    Assign(file, "MISSING.TXT");
    Reset(file);
    Write(Output(), "not reached");
}

TEST(TextFileChecks, AnUntestedFailureIsARunTimeErrorAtTheCallersPosition) {
    TestMachine machine;
    ChildOutcome outcome = RunInChild(machine, {}, UncheckedMissingFile);
    // The report must point at the caller's Reset, not at a place inside the file layer.
    char position[8];
    std::snprintf(position, sizeof position, ":%04X.", unsigned(kUncheckedLine));
    EXPECT_EQ(outcome.output.rfind("Runtime error 2 at ", 0), 0u) << outcome.output;
    EXPECT_NE(outcome.output.find(position), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.status, 2);
}

}  // namespace
