/*
 * Checks files of fixed-size records: Assign names the file, Reset or Rewrite opens it with a
 * record size, and Seek counts in records, not bytes. Calls with IoCheck::Deferred leave their
 * error for IoResult, which lets a test look at it instead of ending the program.
 */
#include <gtest/gtest.h>

#include <array>

#include "fixtures/DosCalls.h"
#include "fixtures/TestMachine.h"
#include "pc/dos/Dos.h"
#include "support/runtime/Program.h"
#include "support/runtime/RecordFile.h"

namespace {

using namespace support::runtime;

class RecordFiles : public testing::Test {
protected:
    RecordFiles() { ResetRunTime(); }
    TestMachine machine;
};

std::array<uint8_t, 4> Record(const char* text) {
    std::array<uint8_t, 4> record;
    for (size_t i = 0; i < 4; ++i) record[i] = uint8_t(text[i]);
    return record;
}

TEST_F(RecordFiles, SeekReadWriteAndSizeByRecordNumber) {
    machine.WriteFile("DATA.DAT", "AAAABBBBCCCC");
    RecordFile file;
    Assign(file, "DATA.DAT");
    Reset(file, 4);
    EXPECT_EQ(FileSize(file), 3u);
    std::array<uint8_t, 4> record{};
    Seek(file, 1);
    Read(file, record);
    EXPECT_EQ(record, Record("BBBB"));
    Seek(file, 0);
    Write(file, Record("xxxx"));
    // Record 3 is one past the last, so the write extends the file; the read after it finds
    // nothing more.
    Seek(file, 3);
    Write(file, Record("DDDD"));
    EXPECT_EQ(FileSize(file), 4u);
    Read(file, record, IoCheck::Deferred);
    EXPECT_EQ(IoResult(), kDiskReadError);
    Close(file);
    EXPECT_EQ(machine.ReadFile("DATA.DAT"), "xxxxBBBBCCCCDDDD");
    Seek(file, 0, IoCheck::Deferred);
    EXPECT_EQ(IoResult(), kFileNotOpen);
}

TEST_F(RecordFiles, ResetUsesTheCurrentFileOpenMode) {
    machine.WriteFile("HOST.DAT", "AAAA");
    // The mode must be set before Reset, which opens the file with it. Read access also makes the
    // later Write fail.
    SetFileOpenMode(0x20);  // read access, deny write
    RecordFile file;
    Assign(file, "HOST.DAT");
    Reset(file, 4);
    EXPECT_TRUE(dostest::Open("HOST.DAT", 0x41).carry);  // a writer is kept out
    EXPECT_EQ(dostest::ExtendedError(), pc::dos::kSharingViolation);
    Write(file, Record("zzzz"), IoCheck::Deferred);
    EXPECT_EQ(IoResult(), pc::dos::kAccessDenied);
    Close(file);
    Assign(file, "MISSING.DAT");
    Reset(file, 4, IoCheck::Deferred);
    EXPECT_EQ(IoResult(), pc::dos::kFileNotFound);
    // The name stays assigned after the failed Reset, so Rewrite can create the file without
    // another Assign.
    Rewrite(file, 4);
    Write(file, Record("new!"));
    Close(file);
    EXPECT_EQ(machine.ReadFile("MISSING.DAT"), "new!");
}

}  // namespace
