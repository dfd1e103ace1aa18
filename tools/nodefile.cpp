// The node files a PC-Express board leaves for a door, written from named
// fields and shown field by field, so a sysop (or a test) can see exactly what
// the door will read:
//
//   nodefile write --node 1 --dir DIR UserName="Ann Example" MinutesLeft=60 AnsiGraphics=1
//   nodefile show --node 1 --dir DIR
//   nodefile import door32.sys --node 1 --dir DIR
//
// write starts from the files as they are (every byte no field names is kept)
// or from zeros, and writes both PCEDOOR.DAn and EXPRESS.CFn. In texts, \e
// stands for ESC, so colour fields can be given as ANSI sequences; show gives
// ESC so and any other control byte as \xHH.
//
// import reads another board's drop file (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF)
// into a fresh PCEDOOR.DAn and the names it carries into EXPRESS.CFn (kept
// where it exists, so the board's own settings stay). For a DOOR32.SYS socket
// call it prints the PC_COM1 setting for the inherited descriptor. --node
// names the node (the file's own node line otherwise), --alias takes the
// caller's alias where the file has one instead of the real name.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "door/core/HostRecords.h"
#include "pc/config/ShownText.h"
#include "tools/dropfile/DropImport.h"
#include "tools/dropfile/NodeFileStore.h"

namespace {

using namespace door;

// A field of record Of, whatever its width or kind, held in one type so that fields can sit
// together in the lists from DoorFields and BoardFields. SetField and ShowField look at which
// alternative is held to choose the range check and the printed form, so a new kind of field needs
// a branch in SetField, whose last branch takes whatever is left to be a StringField.
template <class Of>
using AnyField = std::variant<support::ByteField<Of>, support::WordField<Of>, support::SignedWordField<Of>,
                              support::LongField<Of>, support::StringField<Of>>;

// Ties the name typed on the command line to its field. Write looks the name up by exact match,
// case included, and Show and the fields command print it.
template <class Of>
struct Named {
    std::string name;
    AnyField<Of> field;
};

// The list order is the order show and fields print in. Names must not repeat here or in
// BoardFields, because Write searches both lists for each assignment and does not stop at the
// first match.
std::vector<Named<DoorInfo>> DoorFields() {
    using namespace doorinfo;
    return {
        {"UserName", kUserName}, {"Location", kLocation}, {"PhoneNumber", kPhoneNumber},
        {"LastTime", kLastTime}, {"LastDate", kLastDate}, {"FirstDate", kFirstDate},
        {"BirthDate", kBirthDate}, {"MessagesPosted", kMessagesPosted}, {"MessagesReceived", kMessagesReceived},
        {"SecurityLevel", kSecurityLevel}, {"LastConference", kLastConference}, {"TimesCalled", kTimesCalled},
        {"Uploads", kUploads}, {"Downloads", kDownloads}, {"Ratio", kRatio}, {"RatioType", kRatioType},
        {"PageLength", kPageLength}, {"ComputerType", kComputerType}, {"MinutesPerDay", kMinutesPerDay},
        {"DailyDownloadBytes", kDailyDownloadBytes}, {"UploadBytes", kUploadBytes},
        {"DownloadBytes", kDownloadBytes}, {"KillFlag", kKillFlag}, {"VipFlag", kVipFlag}, {"Comment", kComment},
        {"WeekUploadBytes", kWeekUploadBytes}, {"WeekDownloadBytes", kWeekDownloadBytes},
        {"TopUploadCps", kTopUploadCps}, {"TopDownloadCps", kTopDownloadCps}, {"ByteCredit", kByteCredit},
        {"FileCredit", kFileCredit}, {"MonthUploadBytes", kMonthUploadBytes},
        {"MonthDownloadBytes", kMonthDownloadBytes}, {"ChatFlag", kChatFlag}, {"ComPort", kComPort},
        {"BaudRate", kBaudRate}, {"LockRate", kLockRate}, {"Conference", kConference},
        {"NodeNumber", kNodeNumber}, {"MinutesLeft", kMinutesLeft}, {"AnsiGraphics", kAnsiGraphics},
        {"LocalLogin", kLocalLogin}, {"CommType", kCommType},
    };
}

std::vector<Named<BoardConfig>> BoardFields() {
    using namespace boardconfig;
    std::vector<Named<BoardConfig>> fields{{"BoardName", kBoardName}, {"SysopName", kSysopName}};
    // These names count from 0, as ComputerTypeName does, while the PipeColour names below count
    // from 1: kPipeColours[0] is PipeColour1.
    for (size_t i = 0; i < kComputerTypeCount; ++i)
        fields.push_back({"ComputerTypeName" + std::to_string(i), ComputerTypeName(i)});
    fields.push_back({"DisplayPath", kDisplayPath});
    for (size_t i = 0; i < kPipeColours.size(); ++i)
        fields.push_back({"PipeColour" + std::to_string(i + 1), kPipeColours[i]});
    fields.push_back({"ChatColourSysop", kChatColourSysop});
    fields.push_back({"ChatColourCaller", kChatColourCaller});
    fields.push_back({"PortIrq", kPortIrq});
    fields.push_back({"PortBase", kPortBase});
    fields.push_back({"BbsLocation", kBbsLocation});
    return fields;
}

// Turns each backslash followed by e into one ESC byte. A backslash before another character, or
// at the very end, is kept, so C:\BBS comes through unchanged.
std::string Unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'e') {
            out += '\x1b';
            // Steps over the e, which has been used up together with its backslash.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// ESC as \e, as write takes it; every other control byte as \xHH, so no byte
// of a record reaches the sysop's terminal raw.
std::string Escaped(const std::string& text) {
    constexpr size_t kWhole = std::string::npos;
    std::string out;
    size_t start = 0;
    for (size_t escape; (escape = text.find('\x1b', start)) != std::string::npos; start = escape + 1)
        out += pc::ShownText(text.substr(start, escape - start), kWhole) + "\\e";
    return out + pc::ShownText(text.substr(start), kWhole);
}

// Numbers in decimal or with 0x; false for anything else or out of range.
bool ParseInteger(const std::string& text, long long low, long long high, long long& value) {
    // Needed because strtoll stops at once on an empty text with end on the terminator, which the
    // test below would accept as a valid 0.
    if (text.empty()) return false;
    char* end = nullptr;
    // Base 0 picks the base from the prefix: 31 and 0x1F both give 31, and a leading 0 means
    // octal, so 010 gives 8. A number too big for long long comes back as the type's limit, which
    // the callers' narrower ranges then refuse.
    value = std::strtoll(text.c_str(), &end, 0);
    // Requires the whole text to be used, so 60x fails at the x. On failure value may already have
    // been overwritten and must not be used.
    return *end == '\0' && value >= low && value <= high;
}

// Parses the text according to the field's kind and stores it, or returns false and leaves the
// record untouched. Each number is checked against its field's range before the cast, since the
// cast alone would wrap: 256 in a byte field would become 0.
template <class Of, size_t Size>
bool SetField(support::Record<Of, Size>& record, const AnyField<Of>& any, const std::string& text) {
    long long value = 0;
    if (auto* f = std::get_if<support::ByteField<Of>>(&any)) {
        if (!ParseInteger(text, 0, 255, value)) return false;
        record.Set(*f, uint8_t(value));
    } else if (auto* f = std::get_if<support::WordField<Of>>(&any)) {
        if (!ParseInteger(text, 0, 65535, value)) return false;
        record.Set(*f, uint16_t(value));
    } else if (auto* f = std::get_if<support::SignedWordField<Of>>(&any)) {
        if (!ParseInteger(text, -32768, 32767, value)) return false;
        record.Set(*f, int16_t(value));
    } else if (auto* f = std::get_if<support::LongField<Of>>(&any)) {
        if (!ParseInteger(text, INT32_MIN, INT32_MAX, value)) return false;
        record.Set(*f, int32_t(value));
    } else {
        auto& field = std::get<support::StringField<Of>>(any);
        std::string unescaped = Unescaped(text);
        // Measured after unescaping, because only the resulting bytes are stored: \e[1m is five
        // characters typed but four bytes. A text that fills the room exactly is accepted.
        if (unescaped.size() > field.room) return false;
        record.Set(field, unescaped);
    }
    return true;
}

// Gives texts in quotes with ESC made visible, and numbers in decimal. The quotes let an empty
// text or trailing spaces be seen.
template <class Of, size_t Size>
std::string ShowField(const support::Record<Of, Size>& record, const AnyField<Of>& any) {
    return std::visit(
        [&](auto field) -> std::string {
            // The test must be if constexpr, since the lambda is built once for each field kind
            // and Escaped would not compile with a number. In the other branch to_string widens a
            // byte to int, so 65 prints as 65 and not as A.
            if constexpr (std::is_same_v<decltype(field), support::StringField<Of>>)
                return "\"" + Escaped(record.Get(field)) + "\"";
            else
                return std::to_string(record.Get(field));
        },
        any);
}

struct Arguments {
    std::string command;
    int node = 0;
    bool nodeGiven = false;
    std::filesystem::path dir = ".";
    std::vector<std::string> assignments;
    std::filesystem::path dropFile;  // import
    tools::ImportChoices choices;    // import
};

int Usage() {
    std::cerr << "usage: nodefile write [--node N] [--dir DIR] Field=Value ...\n"
                 "       nodefile show [--node N] [--dir DIR]\n"
                 "       nodefile import FILE [--node N] [--dir DIR] [--dorinfo-ansi 1|2] [--alias]\n"
                 "       nodefile fields\n";
    return 2;
}

bool ParseArguments(int argc, char** argv, Arguments& arguments) {
    if (argc < 2) return false;
    arguments.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        long long node = 0;
        if (argument == "--node" && i + 1 < argc) {
            if (!ParseInteger(argv[++i], 0, 9, node)) return false;
            arguments.node = int(node);
            arguments.nodeGiven = true;
        } else if (argument == "--dir" && i + 1 < argc) {
            arguments.dir = argv[++i];
        } else if (argument == "--dorinfo-ansi" && i + 1 < argc) {
            std::string value = argv[++i];
            if (value != "1" && value != "2") return false;
            arguments.choices.ansiAt = value == "1" ? tools::DorInfoAnsiAt::One : tools::DorInfoAnsiAt::Two;
        } else if (argument == "--alias" && arguments.command == "import") {
            arguments.choices.name = tools::NameChoice::Alias;
        } else if (arguments.command == "import" && arguments.dropFile.empty()) {
            arguments.dropFile = argument;
        } else if (argument.find('=') != std::string::npos) {
            arguments.assignments.push_back(argument);
        } else {
            return false;
        }
    }
    return true;
}

template <class Of, size_t Size>
void Show(const std::string& title, const std::filesystem::path& path, const std::vector<Named<Of>>& fields) {
    support::Record<Of, Size> record;
    if (!tools::LoadRecord(path, record)) {
        std::cout << title << " " << path.string() << ": not there\n";
        return;
    }
    std::cout << title << " " << path.string() << " (" << std::filesystem::file_size(path) << " bytes)\n";
    for (const auto& named : fields) std::cout << "  " << named.name << "=" << ShowField(record, named.field) << "\n";
}

// NodeNumber takes a board's node up to 999 and writes it as the record's byte holds it.
std::string AsRecorded(const std::string& name, const std::string& value) {
    long long node = 0;
    if (name != "NodeNumber" || !ParseInteger(value, 0, tools::kHighestNode, node)) return value;
    return std::to_string(doorinfo::RecordedNode(int(node)));
}

int Write(const Arguments& arguments, const std::filesystem::path& doorPath, const std::filesystem::path& boardPath) {
    DoorInfo info;
    BoardConfig board;
    tools::LoadRecord(doorPath, info);
    tools::LoadRecord(boardPath, board);
    std::vector<Named<DoorInfo>> doorFields = DoorFields();
    std::vector<Named<BoardConfig>> boardFields = BoardFields();
    for (const std::string& assignment : arguments.assignments) {
        std::string name = assignment.substr(0, assignment.find('='));
        std::string value = AsRecorded(name, assignment.substr(assignment.find('=') + 1));
        bool known = false, fits = false;
        for (const auto& named : doorFields)
            if (named.name == name) known = true, fits = SetField(info, named.field, value);
        for (const auto& named : boardFields)
            if (named.name == name) known = true, fits = SetField(board, named.field, value);
        if (!known || !fits) {
            std::cerr << "nodefile: " << (known ? "value does not fit: " : "no such field: ") << assignment << "\n";
            return 1;
        }
    }
    if (!tools::StoreRecord(doorPath, info) || !tools::StoreRecord(boardPath, board)) {
        std::cerr << "nodefile: cannot write in " << arguments.dir.string() << "\n";
        return 1;
    }
    return 0;
}

int Import(Arguments arguments) {
    if (arguments.nodeGiven) arguments.choices.node = arguments.node;
    tools::ImportResult imported = tools::ReadDropFileAt(arguments.dropFile, arguments.choices);
    std::string fault = imported.call ? tools::WriteImportedCall(*imported.call, arguments.dir, arguments.node)
                                      : imported.error;
    if (!fault.empty()) {
        std::cerr << "nodefile: " << fault << "\n";
        return 1;
    }
    if (imported.call->line) std::cout << "PC_COM1=" << *imported.call->line << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (!ParseArguments(argc, argv, arguments)) return Usage();
    std::string node = std::to_string(arguments.node);
    std::filesystem::path doorPath = arguments.dir / ("PCEDOOR.DA" + node);
    std::filesystem::path boardPath = arguments.dir / ("EXPRESS.CF" + node);
    if (arguments.command == "write") return Write(arguments, doorPath, boardPath);
    if (arguments.command == "import") return arguments.dropFile.empty() ? Usage() : Import(arguments);
    if (arguments.command == "show") {
        Show<DoorInfo, DoorInfo::kSize>("door information", doorPath, DoorFields());
        Show<BoardConfig, BoardConfig::kSize>("board configuration", boardPath, BoardFields());
        return 0;
    }
    if (arguments.command == "fields") {
        for (const auto& named : DoorFields()) std::cout << "PCEDOOR.DA " << named.name << "\n";
        for (const auto& named : BoardFields()) std::cout << "EXPRESS.CF " << named.name << "\n";
        return 0;
    }
    return Usage();
}
