#pragma once
#include "host/line/HostStream.h"

// A TCP (or Unix) socket: a connected one handed over by a BBS, or one
// accepted on a listening socket, which then takes nobody else.
namespace host::line {

class SocketStream final : public HostStream {
public:
    enum class Start { Listening, Connected };
    SocketStream(Start start, int descriptor);
    ~SocketStream() override;

    bool Connected() const override { return listener_ < 0; }
    bool CallerWaiting() override;
    bool Answer() override;
    void WaitForCaller() override;
    int WaitDescriptor() const override { return listener_; }
    uint16_t ListeningPort() const override;
    std::string ListeningAddress() const override;
    WriteResult Write(std::string_view bytes, size_t& wrote) override;

private:
    void BeginCall(int socket);

    int listener_ = -1;
};

}  // namespace host::line
