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
    // Several UARTs may share an IRQ; the line is high while any of them
    // drives it. Bit n: COM n+1 drives its IRQ line.
    uint8_t driving = 0;
} bus;

// One UART on the port bus: each of its eight registers' ports calls that
// register's function in the UART straight, and its interrupt output drives
// its IRQ line. What the output needs is kept at hand rather than looked up
// by index.
class UartPorts {
public:
    explicit UartPorts(int index) : uart_(bus.uarts[index]), bit_(uint8_t(1u << index)) {
        for (uint8_t offset = 0; offset < kRegisterCount; ++offset)
            registers_[offset] = {kRegisterReads[offset], kRegisterWrites[offset], &uart_};
    }
    UartPorts(const UartPorts&) = delete;  // its output's context is itself
    UartPorts& operator=(const UartPorts&) = delete;

    void Wire(ComResources resources, uint8_t sharing) {
        base_ = resources.base;
        irq_ = resources.irq;
        sharing_ = sharing;
        uart_.interruptOut = {DriveIrq, this};
        uart_.busHooks = {NoteInputTaken, DeadlineAt};
    }
    void Claim() const {
        for (uint8_t offset = 0; offset < kRegisterCount; ++offset)
            ClaimPorts(uint16_t(base_ + offset), 1, &registers_[offset]);
    }

private:
    static void DriveIrq(void* context, bool level) { static_cast<UartPorts*>(context)->Drive(level); }
    void Drive(bool level) {
        bus.driving = level ? uint8_t(bus.driving | bit_) : uint8_t(bus.driving & ~bit_);
        pic::SetIrqLevel(irq_, (bus.driving & sharing_) != 0);
    }

    Uart& uart_;
    uint8_t bit_;          // this UART's bit in bus.driving
    uint16_t base_ = 0;
    uint8_t irq_ = 0;
    uint8_t sharing_ = 0;  // the UARTs on its IRQ, as bits of bus.driving
    std::array<IoPort, kRegisterCount> registers_{};
};
std::array<UartPorts, kComPorts> uartPorts = {UartPorts(0), UartPorts(1), UartPorts(2), UartPorts(3),
                                              UartPorts(4), UartPorts(5), UartPorts(6), UartPorts(7)};

// The UARTs on COM index's IRQ, as bits of bus.driving.
uint8_t OnSameIrq(int index) {
    uint8_t sharing = 0;
    for (int other = 0; other < kComPorts; ++other)
        if (bus.resources[other].irq == bus.resources[index].irq) sharing |= uint8_t(1u << other);
    return sharing;
}

// The character timers of all eight.
class UartTimers final : public TimedDevice {
public:
    uint64_t NextDeadlineUs() override {
        uint64_t deadline = UINT64_MAX;
        for (const Uart& uart : bus.uarts)
            if (MayHaveDeadline(uart)) deadline = std::min(deadline, uart::NextDeadlineUs(uart));
        return deadline;
    }
    void AdvanceTo(uint64_t nowUs) override {
        for (Uart& uart : bus.uarts) Advance(uart, nowUs);
    }
} uartTimers;

}  // namespace

ComResources ComPortResources(int index, MachineModel model) {
    if (model == MachineModel::Ps2 && index == 2) return kPs2Com3;
    if (model == MachineModel::Ps2 && index == 3) return kPs2Com4;
    return kAtResources[index];
}

void InstallUarts(const std::array<UartKind, kComPorts>& kinds, MachineModel model) {
    bus = Bus{};
    for (int index = 0; index < kComPorts; ++index) bus.resources[index] = ComPortResources(index, model);
    for (int index = 0; index < kComPorts; ++index) {
        uartPorts[index].Wire(bus.resources[index], OnSameIrq(index));
        Reset(bus.uarts[index], kinds[index]);
        uartPorts[index].Claim();
    }
    for (int index = 0; index < kBdaComWords; ++index)
        memory::SetRawWord(bda::At(bda::kComBase + 2 * index).Linear(), bus.resources[index].base);
    AddTimedDevice(&uartTimers);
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
