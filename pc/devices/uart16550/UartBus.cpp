#include "pc/devices/uart16550/UartBus.h"

#include <algorithm>
#include <array>

#include "pc/bios/BiosDataArea.h"
#include "pc/clock/Clock.h"
#include "pc/devices/pic8259/Pic8259.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace pc::uart {
namespace {

constexpr std::array<ComResources, kComPorts> kAtResources = {{
    {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}, {0x4220, 3}, {0x4228, 3}, {0x5220, 3}, {0x5228, 3},
}};
constexpr ComResources kPs2Com3 = {0x3220, 3};
constexpr ComResources kPs2Com4 = {0x3228, 3};
constexpr int kBdaComWords = 4;

struct Bus {
    std::array<Uart, kComPorts> uarts;
    std::array<ComResources, kComPorts> resources{};
    // Several UARTs may share an IRQ; the line is high while any of them drives it.
    std::array<bool, kComPorts> driving{};
} bus;

void DriveIrq(int index, bool level) {
    bus.driving[index] = level;
    uint8_t irq = bus.resources[index].irq;
    bool any = false;
    for (int other = 0; other < kComPorts; ++other)
        if (bus.resources[other].irq == irq && bus.driving[other]) any = true;
    pic::SetIrqLevel(irq, any);
}

class UartPorts final : public IoDevice, public TimedDevice {
public:
    uint8_t ReadPort(uint16_t port) override {
        auto [index, offset] = Locate(port);
        if (TakesReceivedByte(bus.uarts[index], offset)) NoteInputTaken();
        uint8_t value = Read(bus.uarts[index], offset, clock::RecentNowUs());
        OfferDeadline(bus.uarts[index]);
        return value;
    }
    void WritePort(uint16_t port, uint8_t value) override {
        auto [index, offset] = Locate(port);
        Write(bus.uarts[index], offset, value, clock::RecentNowUs());
        OfferDeadline(bus.uarts[index]);
    }
    uint64_t NextDeadlineUs() override {
        uint64_t deadline = UINT64_MAX;
        for (const Uart& uart : bus.uarts)
            if (MayHaveDeadline(uart)) deadline = std::min(deadline, uart::NextDeadlineUs(uart));
        return deadline;
    }
    void AdvanceTo(uint64_t nowUs) override {
        for (Uart& uart : bus.uarts) Advance(uart, nowUs);
    }

private:
    static bool TakesReceivedByte(const Uart& uart, uint8_t offset) {
        return offset == kRbrThr && !(uart.lcr & kLcrDlab) && !uart.receiver.Empty();
    }
    // A register access can start a timer (a byte to shift out, a time-out);
    // only this UART's can have moved.
    static void OfferDeadline(const Uart& uart) {
        if (MayHaveDeadline(uart)) DeadlineAt(uart::NextDeadlineUs(uart));
    }

    static std::pair<int, uint8_t> Locate(uint16_t port) {
        for (int index = 0; index < kComPorts; ++index) {
            uint16_t base = bus.resources[index].base;
            if (port >= base && port < base + kRegisterCount) return {index, uint8_t(port - base)};
        }
        return {0, kRegisterCount};  // not ours: reads FFh, writes vanish
    }
} uartPorts;

}  // namespace

ComResources ComPortResources(int index, ModelKind model) {
    if (model == ModelKind::Ps2 && index == 2) return kPs2Com3;
    if (model == ModelKind::Ps2 && index == 3) return kPs2Com4;
    return kAtResources[index];
}

void InstallUarts(const Settings& settings) {
    bus = Bus{};
    for (int index = 0; index < kComPorts; ++index) {
        bus.resources[index] = ComPortResources(index, settings.model);
        Uart& uart = bus.uarts[index];
        uart.interruptOut = [index](bool level) { DriveIrq(index, level); };
        Reset(uart, settings.uarts[index]);
        ClaimPorts(bus.resources[index].base, kRegisterCount, &uartPorts);
    }
    for (int index = 0; index < kBdaComWords; ++index)
        memory::SetRawWord(bda::At(bda::kComBase + 2 * index).Linear(), bus.resources[index].base);
    AddTimedDevice(&uartPorts);
}

void AttachComLine(int index, Line* line) {
    Uart& uart = bus.uarts[index];
    if (uart.line) uart.line->SetListener(nullptr);
    if (line)
        line->SetListener([index] {
            LineChanged(bus.uarts[index], clock::NowUs());
            DeadlinesChanged();
        });
    AttachLine(uart, line);
}

Line* ComLine(int index) { return bus.uarts[index].line; }

void SetBootSpeed(int index, uint32_t baud) {
    Uart& uart = bus.uarts[index];
    uint16_t divisor = uint16_t(kClockDivisorBase / std::clamp<uint32_t>(baud, 2, kClockDivisorBase));
    uint64_t now = clock::NowUs();
    Write(uart, kLcr, kLcrDlab, now);
    Write(uart, kRbrThr, uint8_t(divisor), now);
    Write(uart, kIer, uint8_t(divisor >> 8), now);
    Write(uart, kLcr, kLcr8N1, now);
}

Uart& ComUart(int index) { return bus.uarts[index]; }

}  // namespace pc::uart
