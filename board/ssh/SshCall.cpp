#include "board/ssh/SshCall.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "board/ssh/LoginPassword.h"
#include "host/line/TerminalTypes.h"

namespace board::ssh {
namespace {

// A caller who gets the password wrong this often is let go, as sshd does.
constexpr int kPasswordTries = 3;
// The caller's bytes held for the door before the connection is read no
// further, so a flood waits in the caller's own buffers instead of the board.
constexpr size_t kHeldForDoor = 64 * 1024;
constexpr int kPollSliceMs = 1000;

SshCall& Self(void* userdata) { return *static_cast<SshCall*>(userdata); }

// LC_ALL outranks LC_CTYPE, which outranks LANG, as in the C library.
int LocaleRank(const std::string& name) {
    if (name == "LC_ALL") return 3;
    if (name == "LC_CTYPE") return 2;
    if (name == "LANG") return 1;
    return 0;
}

}  // namespace

SshCall::SshCall(ssh_session session, std::string address, const LoginRules& rules,
                 std::function<void(IncomingCall)> handOver)
    : session_(session), address_(std::move(address)), rules_(rules), handOver_(std::move(handOver)) {
    socket_ = ssh_get_fd(session_);
    serverCallbacks_.userdata = this;
    serverCallbacks_.auth_none_function = AuthNone;
    serverCallbacks_.auth_password_function = AuthPassword;
    serverCallbacks_.auth_pubkey_function = AuthPublicKey;
    serverCallbacks_.channel_open_request_session_function = OpenSession;
    ssh_callbacks_init(&serverCallbacks_);
    ssh_set_server_callbacks(session_, &serverCallbacks_);
    channelCallbacks_.userdata = this;
    channelCallbacks_.channel_pty_request_function = PtyRequest;
    channelCallbacks_.channel_env_request_function = EnvRequest;
    channelCallbacks_.channel_shell_request_function = ShellRequest;
    channelCallbacks_.channel_exec_request_function = Refuse;
    channelCallbacks_.channel_subsystem_request_function = Refuse;
    channelCallbacks_.channel_data_function = Data;
    channelCallbacks_.channel_close_function = Closed;
    ssh_callbacks_init(&channelCallbacks_);
    // Agent and X11 requests, direct-tcpip channels and tcpip-forward have no
    // callback here, and libssh answers what it is not given with a refusal.
    if (rules_.password)
        ssh_set_auth_methods(session_, SSH_AUTH_METHOD_PASSWORD);
    else
        ssh_set_auth_methods(session_, SSH_AUTH_METHOD_NONE | SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_PUBLICKEY);
}

SshCall::~SshCall() { Finish(); }

void SshCall::Run() {
    if (ssh_handle_key_exchange(session_) == SSH_OK) {
        ssh_event event = ssh_event_new();
        ssh_event_add_session(event, session_);
        if (AwaitShell(event) && HandOver()) Relay(event);
        ssh_event_remove_session(event, session_);
        ssh_event_free(event);
    }
    Finish();
}

bool SshCall::AwaitShell(ssh_event event) {
    while (!shellAsked_ && !callerGone_) {
        if (ssh_event_dopoll(event, kPollSliceMs) == SSH_ERROR || !ssh_is_connected(session_)) return false;
    }
    return shellAsked_ && !callerGone_;
}

// The door gets one end of a socket pair as its line, in the character set
// the caller's terminal type or locale names, or asks the terminal itself.
bool SshCall::HandOver() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    door_ = ends[0];
    std::optional<host::line::Charset> charset = host::line::CharsetOfTerminal(terminal_.type);
    if (!charset && host::line::NamesUtf8(locale_)) charset = host::line::Charset::Utf8;
    if (charset)
        terminal_.charset = *charset == host::line::Charset::Utf8 ? host::line::CharsetChoice::Utf8
                                                                  : host::line::CharsetChoice::Cp437;
    {
        std::lock_guard lock(cut_);
        if (finished_) return false;
        atDoor_ = true;
    }
    handOver_(IncomingCall{ends[1], address_, CallKind::Ssh, user_, terminal_});
    return true;
}

void SshCall::Relay(ssh_event event) {
    int connection = ssh_get_fd(session_);
    bool doorEnded = false;
    while (!callerGone_ && !doorEnded) {
        std::array<pollfd, 2> watched{{
            {connection, short(toDoor_.size() < kHeldForDoor ? POLLIN : 0), 0},
            {door_, short(POLLIN | (toDoor_.empty() ? 0 : POLLOUT)), 0},
        }};
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watched[0].revents && (ssh_event_dopoll(event, 0) == SSH_ERROR || !ssh_is_connected(session_))) break;
        if ((watched[1].revents & POLLOUT) && !ToDoor()) break;
        if (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) doorEnded = !FromDoor();
    }
    if (doorEnded && !callerGone_ && ssh_channel_is_open(channel_)) {
        // The door's end: the client leaves as from a shell that exited.
        ssh_channel_request_send_exit_status(channel_, 0);
        ssh_channel_send_eof(channel_);
        ssh_channel_close(channel_);
        ssh_blocking_flush(session_, kPollSliceMs);
    }
}

bool SshCall::FromDoor() {
    char buffer[4096];
    ssize_t got = read(door_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (got <= 0) return false;
    if (ssh_channel_write(channel_, buffer, uint32_t(got)) == SSH_ERROR) callerGone_ = true;
    return true;
}

bool SshCall::ToDoor() {
    ssize_t sent = send(door_, toDoor_.data(), toDoor_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0) return errno == EAGAIN || errno == EINTR;
    toDoor_.erase(0, size_t(sent));
    return true;
}

// The door's end of the line closes with the connection: its carrier drops.
void SshCall::Finish() {
    {
        std::lock_guard lock(cut_);
        if (finished_) return;
        finished_ = true;
    }
    if (door_ >= 0) {
        shutdown(door_, SHUT_RDWR);
        close(door_);
        door_ = -1;
    }
    if (channel_) ssh_channel_free(channel_);
    channel_ = nullptr;
    ssh_disconnect(session_);
    ssh_free(session_);
}

void SshCall::CutIfNotAtDoor() {
    std::lock_guard lock(cut_);
    if (!finished_ && !atDoor_) shutdown(socket_, SHUT_RDWR);
}

void SshCall::Cut() {
    std::lock_guard lock(cut_);
    if (!finished_) shutdown(socket_, SHUT_RDWR);
}

bool SshCall::AtDoor() const {
    std::lock_guard lock(cut_);
    return atDoor_;
}

int SshCall::LoggedIn(const char* user) {
    user_ = user ? user : "";
    return SSH_AUTH_SUCCESS;
}

int SshCall::AuthNone(ssh_session, const char* user, void* self) {
    SshCall& call = Self(self);
    return call.rules_.password ? SSH_AUTH_DENIED : call.LoggedIn(user);
}

int SshCall::AuthPassword(ssh_session, const char* user, const char* password, void* self) {
    SshCall& call = Self(self);
    if (!call.rules_.password || SamePassword(password ? password : "", *call.rules_.password))
        return call.LoggedIn(user);
    if (++call.failedPasswords_ >= kPasswordTries) call.callerGone_ = true;
    return SSH_AUTH_DENIED;
}

// Any key is as good as none in the open mode; with a password, keys are not enough.
int SshCall::AuthPublicKey(ssh_session, const char* user, ssh_key_struct*, char state, void* self) {
    SshCall& call = Self(self);
    if (call.rules_.password) return SSH_AUTH_DENIED;
    if (state == SSH_PUBLICKEY_STATE_NONE) return SSH_AUTH_SUCCESS;  // the key would do: the client signs next
    if (state != SSH_PUBLICKEY_STATE_VALID) return SSH_AUTH_DENIED;
    return call.LoggedIn(user);
}

ssh_channel SshCall::OpenSession(ssh_session session, void* self) {
    SshCall& call = Self(self);
    if (call.channel_) return nullptr;  // one call per connection
    call.channel_ = ssh_channel_new(session);
    if (call.channel_) ssh_set_channel_callbacks(call.channel_, &call.channelCallbacks_);
    return call.channel_;
}

int SshCall::PtyRequest(ssh_session, ssh_channel, const char* term, int columns, int rows, int, int, void* self) {
    SshCall& call = Self(self);
    if (call.shellAsked_) return -1;
    call.ptyAsked_ = true;
    call.terminal_.type = term ? term : "";
    call.terminal_.columns = columns;
    call.terminal_.rows = rows;
    return 0;
}

// Only the locale is taken, to tell the character set; nothing reaches the door.
int SshCall::EnvRequest(ssh_session, ssh_channel, const char* name, const char* value, void* self) {
    SshCall& call = Self(self);
    int rank = LocaleRank(name ? name : "");
    if (rank == 0 || !value || !*value) return 1;
    if (rank >= call.localeRank_) {
        call.locale_ = value;
        call.localeRank_ = rank;
    }
    return 0;
}

// The door draws on a terminal: a shell without a pty gets none.
int SshCall::ShellRequest(ssh_session, ssh_channel, void* self) {
    SshCall& call = Self(self);
    if (!call.ptyAsked_ || call.shellAsked_) return 1;
    call.shellAsked_ = true;
    return 0;
}

int SshCall::Refuse(ssh_session, ssh_channel, const char*, void*) { return 1; }

int SshCall::Data(ssh_session, ssh_channel, void* data, uint32_t length, int isStderr, void* self) {
    if (!isStderr) Self(self).toDoor_.append(static_cast<const char*>(data), length);
    return int(length);
}

void SshCall::Closed(ssh_session, ssh_channel, void* self) { Self(self).callerGone_ = true; }

}  // namespace board::ssh
