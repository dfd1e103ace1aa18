// build/tools/varnoll-log as a sysop runs it on a log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "fixtures/DoorCrowd.h"
#include "fixtures/ExpectedLog.h"
#include "fixtures/RealDoor.h"
#include "fixtures/Shell.h"

namespace {

using nlohmann::json;

const std::string kTool = VARNOLL_BINARY_DIR "/tools/varnoll-log";
// Debian's interpreter and its csv module: a reader of RFC 4180 that is not ours.
constexpr const char* kPython = "/usr/bin/python3";

struct ToolRun {
    int status = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
};

ToolRun RunTool(const std::string& arguments, const std::string& locale = "C.UTF-8") {
    ToolRun run;
    const std::string errors =
        std::filesystem::temp_directory_path() / ("varnoll-log-errors-" + std::to_string(getpid()));
    FILE* pipe = popen(("LC_ALL=" + locale + " " + kTool + " " + arguments + " 2>" + Quote(errors)).c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errors = FileBytes(errors);
    std::filesystem::remove(errors);
    return run;
}

ToolRun Check(const std::filesystem::path& log) { return RunTool("check " + Quote(log.string())); }

class VarnollLogTool : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kTool)) GTEST_SKIP() << "the tool is not built at " << kTool;
        log_ = std::filesystem::temp_directory_path() / ("varnoll-log-tool-" + std::to_string(getpid()) + ".LOG");
    }
    void TearDown() override { std::filesystem::remove(log_); }
    void Write(const std::string& text) { std::ofstream(log_, std::ios::binary | std::ios::trunc) << text; }
    std::filesystem::path log_;
};

TEST_F(VarnollLogTool, CountsWholeApplicationsAndShowsWhereOneIsTorn) {
    const std::string entry = ExpectedEntryText(FormAnswers{"Joe"}, "The Group");
    Write(kExpectedSpacers + entry + kExpectedSpacers + entry.substr(0, 700));
    ToolRun torn = Check(log_);
    EXPECT_EQ(torn.status, 1);
    EXPECT_EQ(torn.output, log_.string() + ": 1 whole application, 1 torn\n"
                           "torn application at line 64 (byte " + std::to_string(2 * kExpectedSpacers.size() + entry.size()) +
                           "): 9 of 59 lines whole\n");
    Write(kExpectedSpacers + entry + kExpectedSpacers + entry);
    ToolRun whole = Check(log_);
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.output, log_.string() + ": 2 whole applications, 0 torn\n");
    std::filesystem::remove(log_);
    EXPECT_EQ(Check(log_).status, 2) << "a log that cannot be read";
}

constexpr int kMany = 40;
constexpr size_t kHostileNumber = 7, kTornNumber = kMany + 1;

// A sysop's folder: a log of many applications, one of them a caller's attempt
// at the sysop's terminal and spreadsheet, one torn at the log's end in the
// middle of its handle, and two applications in files of their own beside it.
class SysopFolder : public testing::Test {
protected:
    // A handle with ESC, a clear-screen, a bell and 9Bh (CSI for an ISO 8859
    // terminal); a name with a quote and a comma; cells a spreadsheet would run;
    // ß (E1h) and é (82h, also in that C1 range).
    const FormAnswers kHostile = {
        "\x1b[2J\aEvil\x9b"
        "1m",
        "Joe \"the, Saint\"",
        "=HYPERLINK(\"http://x\")",
        "\xe1",
        "+1",
        "-all",
        "@once",
        "caf\x82"};
    static FormAnswers Numbered(int n) {
        return {"handle " + std::to_string(n), "name " + std::to_string(n), "", "", "", "member " + std::to_string(n)};
    }

    void SetUp() override {
        if (!std::filesystem::exists(kTool)) GTEST_SKIP() << "the tool is not built at " << kTool;
        std::string log = "the sysop's note\r\n";
        for (int n = 1; n <= kMany; ++n) {
            log += kExpectedSpacers + ExpectedEntryText(n == int(kHostileNumber) ? kHostile : Numbered(n), "The Group");
        }
        const std::string torn = ExpectedEntryText(Numbered(99), "The Group");
        log += kExpectedSpacers + torn.substr(0, torn.find("Handle   : ") + 13);
        std::ofstream(folder_.Log(), std::ios::binary) << log;
        std::ofstream(folder_.Path() / "05011621.AP1", std::ios::binary)
            << ExpectedEntryText(Numbered(101), "The Group");
        std::ofstream(folder_.Path() / "31235959.AP3", std::ios::binary)
            << ExpectedEntryText(Numbered(102), "The Group");
        std::ofstream(folder_.Path() / "NOTES.AP1", std::ios::binary) << ExpectedEntryText(Numbered(103), "The Group");
        logBefore_ = FileBytes(folder_.Log());
        modifiedBefore_ = std::filesystem::last_write_time(folder_.Log());
    }
    void TearDown() override {
        if (logBefore_.empty()) return;
        EXPECT_EQ(FileBytes(folder_.Log()), logBefore_) << "the log was changed";
        EXPECT_EQ(std::filesystem::last_write_time(folder_.Log()), modifiedBefore_) << "the log was written";
    }
    std::string Log() const { return Quote(folder_.Log().string()); }

    DoorFolder folder_{1};
    std::string logBefore_;
    std::filesystem::file_time_type modifiedBefore_;
};

TEST_F(SysopFolder, ListGivesOneLineAnApplicationWithTheTornAndOwnOnesMarked) {
    ToolRun list = RunTool("list " + Log());
    EXPECT_EQ(list.status, 1) << "a torn application is listed";
    EXPECT_EQ(list.errors, "");
    std::vector<std::string> lines = Lines(list.output);
    ASSERT_EQ(lines.size(), 1 + kMany + 1 + 2) << list.output;
    EXPECT_EQ(lines[0].substr(0, 1), "N");
    for (int n : {1, 2, 39, 40}) {
        std::string line = lines[size_t(n)];
        EXPECT_TRUE(line.starts_with(std::to_string(n) + " ")) << line;
        EXPECT_NE(line.find("handle " + std::to_string(n) + "  "), std::string::npos) << line;
        EXPECT_NE(line.find("name " + std::to_string(n)), std::string::npos) << line;
        EXPECT_TRUE(line.ends_with("member " + std::to_string(n))) << "no note for a whole one in the log: " << line;
    }
    EXPECT_NE(lines[kTornNumber].find("  ha  "), std::string::npos)
        << "what the torn handle holds: " << lines[kTornNumber];
    EXPECT_TRUE(lines[kTornNumber].ends_with("torn, 22 of 59 lines whole")) << lines[kTornNumber];
    struct Own {
        size_t row;
        std::string when, node, handle, file;
    };
    for (const Own& own : {Own{kTornNumber + 1, "day 05 01:16:21", "1", "handle 101", "05011621.AP1"},
                           Own{kTornNumber + 2, "day 31 23:59:59", "3", "handle 102", "31235959.AP3"}}) {
        const std::string& line = lines[own.row];
        EXPECT_NE(line.find("  " + own.when + "  " + own.node + " "), std::string::npos) << line;
        EXPECT_NE(line.find(" " + own.handle + " "), std::string::npos) << line;
        EXPECT_TRUE(line.ends_with("own file " + own.file)) << line;
    }
    EXPECT_EQ(list.output.find("handle 103"), std::string::npos) << "a file not named as an own one was taken";
    const std::string& hostile = lines[kHostileNumber];
    EXPECT_NE(hostile.find("\\x1B[2J\\x07Evil\xc2\xa2"
                           "1m  Joe \"the, Saint\""),
              std::string::npos)
        << hostile;
    // The columns line up however many bytes a UTF-8 character takes.
    EXPECT_EQ(lines[1].find("name 1"), hostile.find("Joe") - 1) << "the two bytes of ¢ take one column";
}

// Each byte as the terminal's codeset needs it: UTF-8 from the CP437 table;
// raw for a CP437 terminal; escaped where another 8-bit set would take it for
// a control. Control bytes are escaped everywhere.
TEST_F(SysopFolder, ShowGivesOneWholeForTheTerminalsCodesetWithControlsEscaped) {
    struct Case {
        std::string locale, handle, zip, references, boxEnd;
    };
    for (const Case& c : {Case{"C.UTF-8",
                               "\\x1B[2J\\x07Evil\xc2\xa2"
                               "1m",
                               "\xc3\x9f", "caf\xc3\xa9", "\xe2\x88\xa9"},
                          Case{"C", "\\x1B[2J\\x07Evil\\x9B1m", "\xe1", "caf\\x82", "\xef"}}) {
        ToolRun show = RunTool("show " + Log() + " " + std::to_string(kHostileNumber), c.locale);
        EXPECT_EQ(show.status, 0) << c.locale;
        std::vector<std::string> lines = Lines(show.output);
        ASSERT_EQ(lines.size(), 2 + 59u) << c.locale << show.output;
        EXPECT_EQ(lines[0],
                  "application 7 of 43: " + folder_.Log().string() + ", line " + std::to_string(1 + 6 * 61 + 3));
        EXPECT_EQ(lines[2 + 22], "Handle   : " + c.handle) << c.locale;
        EXPECT_EQ(lines[2 + 25], "Zip Code : " + c.zip) << c.locale;
        EXPECT_EQ(lines[2 + 35], "# " + c.references) << c.locale;
        EXPECT_TRUE(lines.back().ends_with(c.boxEnd)) << c.locale;
        EXPECT_EQ(show.output.find('\x1b'), std::string::npos) << c.locale;
        EXPECT_EQ(show.output.find('\a'), std::string::npos) << c.locale;
    }
}

TEST_F(SysopFolder, ShowMarksATornOneAndNamesAnOwnFile) {
    ToolRun torn = RunTool("show " + Log() + " " + std::to_string(kTornNumber));
    EXPECT_EQ(torn.status, 1);
    std::vector<std::string> lines = Lines(torn.output);
    ASSERT_EQ(lines.size(), 2 + 22 + 1u) << torn.output;
    EXPECT_TRUE(lines[0].ends_with("; torn, 22 of 59 lines whole")) << lines[0];
    EXPECT_EQ(lines.back(), "Handle   : ha[torn here]");
    ToolRun own = RunTool("show " + Log() + " " + std::to_string(kTornNumber + 2));
    EXPECT_EQ(own.status, 0);
    EXPECT_EQ(Lines(own.output)[0], "application 43 of 43: own file " + (folder_.Path() / "31235959.AP3").string() +
                                        ", day 31 23:59:59, node 3");
    EXPECT_EQ(Lines(own.output)[2 + 22], "Handle   : handle 102");
}

TEST_F(SysopFolder, ABadNumberIsSaidClearly) {
    for (const std::string number : {"0", "44", "x", "-1", "1.5", "''", "99999999999999999999", "$'\\033[2J'"}) {
        ToolRun show = RunTool("show " + Log() + " " + number);
        EXPECT_EQ(show.status, 2) << number;
        EXPECT_EQ(show.output, "") << number;
        EXPECT_NE(show.errors.find(folder_.Log().string() + " holds 43 (1 to 43)"), std::string::npos) << show.errors;
        EXPECT_EQ(show.errors.find('\x1b'), std::string::npos) << number;
    }
    EXPECT_EQ(RunTool("export " + Log() + " --xml").status, 2);
    EXPECT_EQ(RunTool("list").status, 2);
}

json ExportedJson(const std::string& log) {
    ToolRun run = RunTool("export " + log + " --json");
    EXPECT_EQ(run.status, 1);
    return json::parse(run.output);
}

TEST_F(SysopFolder, JsonExportHoldsEveryFieldByNameInUtf8) {
    json all = ExportedJson(Log());
    ASSERT_EQ(all.size(), 43u);
    const json& hostile = all[kHostileNumber - 1];
    EXPECT_EQ(hostile["Number"], 7);
    EXPECT_EQ(hostile["Torn"], false);
    EXPECT_EQ(hostile["Group"], "The Group");
    // ESC as its glyph ←, BEL as •, 9Bh as ¢: no control byte of the caller's is carried.
    EXPECT_EQ(hostile["Handle"],
              "\u2190[2J\u2022Evil\u00a2"
              "1m");
    EXPECT_EQ(hostile["RealName"], "Joe \"the, Saint\"");
    EXPECT_EQ(hostile["Address"], "=HYPERLINK(\"http://x\")") << "JSON carries the text as it is";
    EXPECT_EQ(hostile["ZipCode"], "\u00df");
    EXPECT_EQ(hostile["ApplyingFor"], "-all");
    EXPECT_EQ(hostile["References"], "caf\u00e9");
    EXPECT_EQ(hostile["HBD"], "");
    EXPECT_TRUE(hostile["Day"].is_null() && hostile["Node"].is_null()) << "the log says neither when nor where";
    const json& torn = all[kTornNumber - 1];
    EXPECT_EQ(torn["Torn"], true);
    EXPECT_EQ(torn["WholeLines"], 22);
    EXPECT_EQ(torn["Handle"], "ha");
    EXPECT_TRUE(torn["RealName"].is_null() && torn["HBD"].is_null());
    const json& own = all[kTornNumber];
    EXPECT_EQ(own["File"], (folder_.Path() / "05011621.AP1").string());
    EXPECT_EQ(own["Day"], 5);
    EXPECT_EQ(own["Time"], "01:16:21");
    EXPECT_EQ(own["Node"], 1);
    EXPECT_EQ(own["Handle"], "handle 101");
}

// The CSV read back by Python's csv module, written out as JSON for the test.
TEST_F(SysopFolder, CsvExportIsQuotedAsRfc4180SaysAndRunsNoFormula) {
    const std::string csv = folder_.Path() / "export.csv";
    ToolRun run = RunTool("export " + Log() + " --csv > " + Quote(csv));
    EXPECT_EQ(run.status, 1);
    if (!std::filesystem::exists(kPython)) GTEST_SKIP() << "Debian's python3 is not installed (scripts/install-deps)";
    std::string rows =
        Shell(std::string(kPython) +
              " -c 'import csv, json, sys; "
              "print(json.dumps(list(csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\")))))' " +
              Quote(csv));
    json table = json::parse(rows);
    ASSERT_EQ(table.size(), 1 + 43u);
    const json& header = table[0];
    ASSERT_EQ(header.size(), 9 + 18u);
    EXPECT_EQ(header[0], "Number");
    EXPECT_EQ(header[9], "Group");
    EXPECT_EQ(header[10], "Handle");
    EXPECT_EQ(header[26], "HBD");
    json hostile = table[kHostileNumber];
    EXPECT_EQ(hostile[10],
              "\u2190[2J\u2022Evil\u00a2"
              "1m");
    EXPECT_EQ(hostile[11], "Joe \"the, Saint\"");
    EXPECT_EQ(hostile[12], "'=HYPERLINK(\"http://x\")");
    EXPECT_EQ(hostile[14], "'+1");
    EXPECT_EQ(hostile[15], "'-all");
    EXPECT_EQ(hostile[16], "'@once");
    EXPECT_EQ(hostile[13], "\u00df");
    EXPECT_EQ(table[kTornNumber][4], "true");
    EXPECT_EQ(table[kTornNumber][11], "") << "a field the torn one lacks";
    EXPECT_TRUE(FileBytes(csv).ends_with("\r\n"));
    EXPECT_EQ(Count(FileBytes(csv), "\r\n"), 1 + 43u) << "every row ended by CR LF";
}

TEST_F(SysopFolder, AFileThatCannotBeReadIsNamedAndTheRestStillListed) {
    std::filesystem::create_directory(folder_.Path() / "06000000.AP2");
    ToolRun list = RunTool("list " + Log());
    EXPECT_EQ(list.status, 2);
    EXPECT_NE(list.errors.find("cannot read " + (folder_.Path() / "06000000.AP2").string()), std::string::npos)
        << list.errors;
    EXPECT_EQ(Lines(list.output).size(), 1 + 43u);
    std::filesystem::remove(folder_.Path() / "06000000.AP2");
    // No log, a FIFO no one writes to, a device that never ends.
    const std::filesystem::path fifo = folder_.Path() / "FIFO.LOG";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::map<std::string, std::string> lastArgument = {
        {"check", ""}, {"list", ""}, {"show", " 1"}, {"export", " --json"}};
    for (const std::string& log : {(folder_.Path() / "NONE.LOG").string(), fifo.string(), std::string("/dev/zero")}) {
        for (const auto& [command, last] : lastArgument) {
            ToolRun unreadable = RunTool(command + " " + Quote(log) + last);
            EXPECT_EQ(unreadable.status, 2) << command << " " << log;
            EXPECT_EQ(unreadable.output, "") << command << " " << log;
            EXPECT_NE(unreadable.errors.find("cannot read " + log + ": "), std::string::npos) << unreadable.errors;
        }
    }
}

// Eight built doors append to one log at once; the tool lists what they wrote.
TEST(VarnollLogOfDoors, ListAndExportReadWhatTheDoorsWrote) {
    if (!RealDoor::Built() || !std::filesystem::exists(kTool)) GTEST_SKIP() << "the door or the tool is not built";
    constexpr int kDoors = 8;
    DoorFolder folder(kDoors);
    CrowdRound round = RunCrowdRound(folder, kDoors, "");
    ASSERT_EQ(round.walk.fault, "");
    ToolRun list = RunTool("list " + Quote(folder.Log().string()));
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(Lines(list.output).size(), 1 + size_t(kDoors));
    ToolRun run = RunTool("export " + Quote(folder.Log().string()) + " --json");
    EXPECT_EQ(run.status, 0);
    std::set<std::string> handles, expected;
    for (const json& one : json::parse(run.output)) handles.insert(one["Handle"].get<std::string>());
    for (int node = 0; node < kDoors; ++node) expected.insert(CrowdAnswers(node)[0]);
    EXPECT_EQ(handles, expected);
}

}  // namespace
