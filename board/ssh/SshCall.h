#pragma once
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "board/CallDesk.h"

// One SSH connection, on a thread of its own from the key exchange to the
// end of the call: the login, the channel's requests, then the door's line
// relayed both ways. A pty and a shell get a door; a command, a subsystem,
// forwarding of ports, the agent or X11, and a second channel are refused.
namespace board::ssh {

struct LoginRules {
    std::optional<std::string> password;  // none: any name logs in, with any password or none
};

class SshCall {
public:
    // The session is accepted on its socket already; the call owns it from here on.
    SshCall(ssh_session session, std::string address, const LoginRules& rules,
            std::function<void(IncomingCall)> handOver);
    ~SshCall();
    SshCall(const SshCall&) = delete;
    SshCall& operator=(const SshCall&) = delete;

    // The whole connection; returns when it is over and its socket closed.
    void Run();
    // From another thread: the connection is cut unless its door has started
    // (the login time is over), or whatever it is doing (the board goes away).
    void CutIfNotAtDoor();
    void Cut();
    bool AtDoor() const;

private:
    bool AwaitShell(ssh_event event);
    bool HandOver();
    void Relay(ssh_event event);
    bool FromDoor();
    bool ToDoor();
    void Finish();

    // libssh's callbacks, userdata being the call.
    static int AuthNone(ssh_session, const char* user, void* self);
    static int AuthPassword(ssh_session, const char* user, const char* password, void* self);
    static int AuthPublicKey(ssh_session, const char* user, ssh_key_struct*, char state, void* self);
    static ssh_channel OpenSession(ssh_session, void* self);
    static int PtyRequest(ssh_session, ssh_channel, const char* term, int columns, int rows, int, int, void* self);
    static int EnvRequest(ssh_session, ssh_channel, const char* name, const char* value, void* self);
    static int ShellRequest(ssh_session, ssh_channel, void* self);
    static int Refuse(ssh_session, ssh_channel, const char*, void* self);
    static int Data(ssh_session, ssh_channel, void* data, uint32_t length, int isStderr, void* self);
    static void Closed(ssh_session, ssh_channel, void* self);

    int LoggedIn(const char* user);

    ssh_session session_;
    std::string address_;
    const LoginRules& rules_;
    std::function<void(IncomingCall)> handOver_;
    ssh_server_callbacks_struct serverCallbacks_{};
    ssh_channel_callbacks_struct channelCallbacks_{};
    ssh_channel channel_ = nullptr;

    std::string user_;
    CallerTerminal terminal_;
    bool ptyAsked_ = false;
    bool shellAsked_ = false;
    bool callerGone_ = false;
    int failedPasswords_ = 0;
    std::string locale_;  // LC_ALL, else LC_CTYPE, else LANG from env requests
    int localeRank_ = 0;

    int door_ = -1;          // the board's end of the door's socket pair
    std::string toDoor_;     // the caller's bytes the door has not taken yet

    mutable std::mutex cut_;  // guards the socket against a cut after the session let it go
    int socket_ = -1;
    bool atDoor_ = false;
    bool finished_ = false;
};

}  // namespace board::ssh
