/*
 * Turns a session's bytes into timed asciicast events in a file. Output passes through the
 * carry-over and then the UTF-8 encoder, input through the encoder alone, and both meet in Batch,
 * which gathers text of one kind until the kind changes, the text is long enough or Flush is
 * called. Age is checked only in FlushDue, so the owner has to keep calling it.
 */
#include "host/record/SessionRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace host::record {
namespace {

// Output is batched this long: one event per burst rather than one per byte,
// and never more than this lost to a door that dies.
constexpr uint64_t kBatchUs = 10'000;
constexpr size_t kBatchBytes = 4096;
constexpr int kColumns = 80;

void WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A recording that cannot be written (a full disk) must not stop the call.
        if (written <= 0) return;
        // A short write is normal: drop what was taken and go round for the rest.
        bytes.remove_prefix(size_t(written));
    }
}

}  // namespace

std::string RecordingPath(const std::string& pattern, unsigned node, int64_t localSeconds) {
    std::string path;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        // Anything but the three known pairs is copied as it stands, a lone percent at the end
        // too: with node 3, "%n-%x%" gives "3-%x%".
        if (pattern[i] != '%' || (next != 'n' && next != 't' && next != '%')) {
            path.push_back(pattern[i]);
            continue;
        }
        ++i;
        if (next == 'n') {
            path += std::to_string(node);
        } else if (next == 't') {
            time_t seconds = time_t(localSeconds);
            tm parts{};
            // gmtime_r applies no time zone, so the stamp shows the seconds just as passed in; the
            // caller has to add the local offset.
            gmtime_r(&seconds, &parts);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
            path += stamp;
        } else {
            path.push_back('%');
        }
    }
    return path;
}

std::unique_ptr<SessionRecorder> SessionRecorder::Start(const std::string& path, RecordKeys keys, int rows,
                                                        uint64_t nowUs, std::string& error) {
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    WriteAll(descriptor, AsciicastHeader(kColumns, rows, int64_t(::time(nullptr))));
    return std::unique_ptr<SessionRecorder>(new SessionRecorder(descriptor, keys, nowUs));
}

SessionRecorder::SessionRecorder(int descriptor, RecordKeys keys, uint64_t startUs)
    : descriptor_(descriptor), keys_(keys), startUs_(startUs) {
    codec_.SetCharset(host::line::Charset::Utf8);
}

SessionRecorder::~SessionRecorder() {
    // What is still batched must go out before the descriptor closes.
    Flush();
    ::close(descriptor_);
}

void SessionRecorder::Output(uint8_t byte, uint64_t nowUs) {
    carried_.clear();
    carryOver_.Carry(byte, carried_);
    encoded_.clear();
    for (char c : carried_) codec_.Encode(uint8_t(c), encoded_);
    Batch(EventKind::Output, encoded_, nowUs);
}

void SessionRecorder::Input(uint8_t byte, uint64_t nowUs) {
    if (keys_ == RecordKeys::No) return;
    encoded_.clear();
    codec_.Encode(byte, encoded_);
    Batch(EventKind::Input, encoded_, nowUs);
}

void SessionRecorder::Batch(EventKind kind, std::string_view utf8, uint64_t nowUs) {
    // An event holds one kind, so a change writes the old batch first, which keeps keys and output
    // in order.
    if (pendingKind_ && *pendingKind_ != kind) Flush();
    if (!pendingKind_) {
        pendingKind_ = kind;
        pendingSinceUs_ = nowUs;
    }
    pending_ += utf8;
    if (pending_.size() >= kBatchBytes) Flush();
}

void SessionRecorder::FlushDue(uint64_t nowUs) {
    // The first byte sets the batch's time and later ones do not renew it: a batch opened at 1,000
    // us is due at 11,000.
    if (pendingKind_ && nowUs - pendingSinceUs_ >= kBatchUs) Flush();
}

void SessionRecorder::Flush() {
    if (!pendingKind_) return;
    // Events carry the time since the start; a batch stamped earlier counts as 0, where the
    // unsigned subtraction would wrap.
    uint64_t since = pendingSinceUs_ > startUs_ ? pendingSinceUs_ - startUs_ : 0;
    WriteAll(descriptor_, AsciicastEvent(since, *pendingKind_, pending_));
    pendingKind_.reset();
    pending_.clear();
}

}  // namespace host::record
