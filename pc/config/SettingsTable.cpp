#include "pc/config/Settings.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "pc/config/SettingValues.h"

namespace pc {
namespace {

constexpr unsigned long kLargestEmsKb = 32768;
constexpr unsigned long kLargestXmsKb = 65535;
constexpr double kFastestClockRate = 100000;

std::string Kilobytes(const std::string& value, unsigned long maximum, unsigned& into) {
    unsigned long kb = 0;
    if (!ParseUnsigned(value, maximum, kb)) return "not a size in KB from 0 to " + std::to_string(maximum) + ": '" + value + "'";
    into = unsigned(kb);
    return "";
}

std::string ClockKind(Settings& settings, int, const std::string& value) {
    return Choose(value, settings.clock.kind, {{"HOST", clock::Kind::Host}, {"VIRTUAL", clock::Kind::Virtual}});
}

std::string ClockStart(Settings& settings, int, const std::string& value) {
    if (!clock::ParseStartTime(value, settings.clock.startLocalUs))
        return "not a time (YYYY-MM-DD HH:MM:SS or HH:MM:SS): '" + value + "'";
    return "";
}

std::string ClockRate(Settings& settings, int, const std::string& value) {
    char* end = nullptr;
    double rate = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !(rate > 0) || rate > kFastestClockRate)
        return "not a positive number up to 100000: '" + value + "'";
    settings.clock.rate = rate;
    return "";
}

std::string Drive(Settings& settings, int letter, const std::string& value) {
    if (value.empty()) return "empty directory";
    settings.dos.drives[char(letter)] = value;
    return "";
}

std::string Uart(Settings& settings, int port, const std::string& value) {
    using enum uart::UartKind;
    return Choose(value, settings.uarts[port],
                  {{"8250", Uart8250}, {"16450", Uart16450}, {"16550", Uart16550}, {"16550A", Uart16550A}});
}

std::string Fossil(Settings& settings, int, const std::string& value) { return OnOrOff(value, settings.fossil.on); }

std::string FossilBuffer(const std::string& value, uint16_t& into) {
    unsigned long bytes = 0;
    if (!ParseUnsigned(value, UINT16_MAX, bytes) || bytes < fossil::kSmallestBufferBytes)
        return "not a buffer size in bytes from " + std::to_string(fossil::kSmallestBufferBytes) + " to 65535: '" + value + "'";
    into = uint16_t(bytes);
    return "";
}

std::string FossilReceive(Settings& settings, int, const std::string& value) {
    return FossilBuffer(value, settings.fossil.receiveBytes);
}

std::string FossilSend(Settings& settings, int, const std::string& value) {
    return FossilBuffer(value, settings.fossil.sendBytes);
}

std::string Ems(Settings& settings, int, const std::string& value) {
    return Kilobytes(value, kLargestEmsKb, settings.emsKb);
}

std::string Xms(Settings& settings, int, const std::string& value) {
    return Kilobytes(value, kLargestXmsKb, settings.xmsKb);
}

std::string Video(Settings& settings, int, const std::string& value) {
    using enum video::VideoAdapter;
    return Choose(value, settings.video, {{"VGA", Vga}, {"EGA", Ega}, {"CGA", Cga}, {"MDA", Mda}});
}

std::string DosVersion(Settings& settings, int, const std::string& value) {
    unsigned major = 0, minor = 0;
    char tail = 0;
    if (std::sscanf(value.c_str(), "%u.%u%c", &major, &minor, &tail) != 2 || major < 2 || major > 9 || minor > 99)
        return "not a DOS version such as 3.30: '" + value + "'";
    settings.dos.major = uint8_t(major);
    settings.dos.minor = uint8_t(minor);
    return "";
}

std::string Model(Settings& settings, int, const std::string& value) {
    return Choose(value, settings.model, {{"AT", MachineModel::At}, {"PS/2", MachineModel::Ps2}, {"PS2", MachineModel::Ps2}});
}

std::string FaultWrite(Settings& settings, int, const std::string& value) {
    unsigned long number = 0;
    if (!ParseUnsigned(value, UINT32_MAX, number)) return "not a write number: '" + value + "'";
    settings.dos.faultWrite = unsigned(number);
    return "";
}

using enum SettingKind;
using enum SettingFamily;

// In the README's order.
constexpr std::array<SettingRow<Settings>, 14> kRows = {{
    {{"CLOCK", Single, Choice, "`host`, `virtual` (time moves only when the PC idles; for tests)", "host", ""},
     ClockKind},
    {{"CLOCK_START", Single, Time, "`YYYY-MM-DD HH:MM[:SS]` or `HH:MM[:SS]`: the PC's time at start", "",
      "the host's local time"},
     ClockStart},
    {{"CLOCK_RATE", Single, Number, "machine seconds per real second (60 shows a 3-minute timeout in 3 s)", "1", ""},
     ClockRate},
    {{"DRIVE_", DriveLetters, Directory, "host directory behind the drive", "", "C: is `/`"}, Drive},
    {{"UART", ComPorts, Choice, "`8250`, `16450`, `16550`, `16550A`", "16550A", ""}, Uart},
    {{"FOSSIL", Single, Choice, "`on`, `off`: a FOSSIL driver (revision 5) on int 14h for COM1-COM8", "off", ""},
     Fossil},
    {{"FOSSIL_RX", Single, Number, "the FOSSIL's receive buffer per port, 64-65535 bytes", "4096", ""}, FossilReceive},
    {{"FOSSIL_TX", Single, Number, "the FOSSIL's send buffer per port, 64-65535 bytes", "4096", ""}, FossilSend},
    {{"EMS_KB", Single, Number,
      "size of expanded memory (EMS 4.0, int 67h) in KB, `0` for none; the DOS shell swaps the door there first", "0",
      ""},
     Ems},
    {{"XMS_KB", Single, Number,
      "size of extended memory (XMS 3.0) in KB, `0` for none; the DOS shell's second choice", "0", ""},
     Xms},
    {{"VIDEO", Single, Choice, "`VGA`, `EGA`, `CGA`, `MDA` (MDA starts monochrome)", "VGA", ""}, Video},
    {{"DOS_VERSION", Single, Version,
      "the version DOS reports, such as `3.30`; below 3 the swap file is named `BRAVIO.SWP` (then `.SWQ` ...) "
      "instead of by DOS",
      "3.30", ""},
     DosVersion},
    {{"MODEL", Single, Choice, "`AT`, `PS/2` (Micro Channel)", "AT", ""}, Model},
    {{"FAULT_WRITE", Single, Number,
      "for tests: the PC dies, as by `kill -9`, at its N-th write to a host file; `0` never", "0", ""},
     FaultWrite},
}};

}  // namespace

std::span<const SettingRow<Settings>> SettingsTable() { return kRows; }

}  // namespace pc
