#pragma once
#include "host/line/CarrierRules.h"
#include "host/line/HostStream.h"

// A host serial device: its modem lines are the caller's, DTR and the break
// are driven for real, the speed and format follow the UART's, and the
// driver marks parity and framing errors and breaks (PARMRK).
namespace host::line {

class SerialStream final : public HostStream {
public:
    SerialStream(int device, DtrRule dtr);

    std::optional<pc::ModemInputs> ModemLines() const override { return lines_; }
    void RefreshModemLines() override;
    void SetDtr(bool on) override;
    void SetFormat(const pc::LineFormat& format) override;
    void SetBreak(bool on) override;
    bool MarksErrors() const override { return true; }
    bool ModemKeepsDtr() const override { return true; }

private:
    DtrRule dtr_;
    // A three-wire line without modem lines: all up.
    pc::ModemInputs lines_{true, true, true, false};
};

}  // namespace host::line
