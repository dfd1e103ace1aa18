#include "board/web/WebCall.h"

#include <sys/socket.h>

#include <boost/asio/write.hpp>
#include <utility>

#include "board/web/CallerScreen.h"
#include "board/MonitorPicture.h"

namespace board::web {
namespace {

// Before the screen is looked at, the door must have sent nothing for this
// long: what it draws reaches the PC's screen before its line, so a quiet line
// means the picture holds all the caller was sent. A door that keeps drawing
// is looked at this many times, then its screen is taken as it is.
constexpr auto kSettleTime = std::chrono::milliseconds(150);
constexpr int kLooks = 5;
constexpr auto kMonitorTime = std::chrono::seconds(2);

}  // namespace

WebCall::WebCall(const boost::asio::any_io_executor& executor, SiteHandle site)
    : site_(std::move(site)), door_(executor), grace_(executor), settle_(executor) {}

WebCall::~WebCall() {
    site_->calls.tokens.Withdraw(id_);
    site_->calls.byId.erase(id_);
}

// Both ends close-on-exec: the desk clears it on the one end its door inherits.
bool WebCall::Place(const std::shared_ptr<BrowserLink>& browser, const Caller& caller) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    door_.assign(boost::asio::local::stream_protocol(), ends[0]);
    browser_ = browser;
    id_ = site_->calls.next++;
    site_->calls.byId[id_] = weak_from_this();
    IncomingCall call{ends[1], caller.text, CallKind::Web, "", {}, caller.address, nullptr};
    call.placed = [self = weak_from_this()](int node, const std::string& monitor) {
        if (auto call = self.lock()) call->Placed(node, monitor);
    };
    site_->desk.TakeCall(std::move(call));
    if (node_ > 0) Note("new");
    ReadDoor();
    return true;
}

void WebCall::Placed(int node, const std::string& monitor) {
    node_ = node;
    monitor_ = monitor;
}

// The page learns the call's token, with which it may come back; none while
// the board holds no calls.
void WebCall::Note(const char* call) {
    if (site_->resumeTime.count() == 0) return;
    std::string token = site_->calls.tokens.Issue(id_);
    if (token.empty()) return;
    std::string note = std::string("{\"call\":\"") + call + "\",\"token\":\"" + token +
                       "\",\"grace\":" + std::to_string(site_->resumeTime.count()) + "}";
    outbox_.push_back({std::move(note), true});
    Pump();
}

void WebCall::ReadDoor() {
    bool passingOn = state_ == State::Relaying && (inFlight_ || !outbox_.empty());
    if (readingDoor_ || !door_.is_open() || passingOn) return;
    readingDoor_ = true;
    door_.async_read_some(boost::asio::buffer(fromDoor_), [self = shared_from_this()](
                                                              const boost::system::error_code& error, size_t bytes) {
        self->readingDoor_ = false;
        if (error) return self->End();  // the door ended, or the call was hung up
        self->OnDoorOutput(std::string(self->fromDoor_.data(), bytes));
    });
}

void WebCall::OnDoorOutput(std::string bytes) {
    if (state_ == State::Relaying) {
        outbox_.push_back({std::move(bytes), false});
        Pump();
    } else {
        Keep(bytes);
        outputWhileLooking_ = true;
    }
    ReadDoor();
}

void WebCall::Keep(std::string_view bytes) {
    kept_ += bytes;
    if (kept_.size() > kKeptOutput) kept_.erase(0, kept_.size() - kKeptOutput);
}

// One message at a time on the connection; the door is read again once all
// it sent has gone, so a page that does not read holds the door back.
// The message on its way lives until its write is done, whatever becomes of
// the call meanwhile.
void WebCall::Pump() {
    if (inFlight_ || !browser_ || state_ != State::Relaying || outbox_.empty()) return;
    inFlight_ = std::make_shared<Message>(std::move(outbox_.front()));
    outbox_.pop_front();
    browser_->Send(inFlight_->bytes, inFlight_->note,
                   [self = shared_from_this(), link = browser_, message = inFlight_](bool ok) {
                       if (link != self->browser_) return;  // a connection the call has left
                       if (!ok) return self->BrowserGone(link.get(), false);
                       self->inFlight_.reset();
                       self->Pump();
                       self->ReadDoor();
                   });
}

void WebCall::FromBrowser(std::string bytes, std::function<void(bool)> done) {
    if (state_ == State::Ended || !door_.is_open()) return done(false);
    auto keys = std::make_shared<std::string>(std::move(bytes));
    boost::asio::async_write(door_, boost::asio::buffer(*keys),
                             [keys, done = std::move(done)](const boost::system::error_code& error, size_t) {
                                 done(!error);
                             });
}

void WebCall::BrowserGone(const BrowserLink* browser, bool goodbye) {
    if (browser != browser_.get() || state_ == State::Ended) return;
    browser_.reset();
    bool resumable = site_->resumeTime.count() > 0 && node_ > 0 && door_.is_open();
    if (goodbye || !resumable) return HangUp();
    Hold();
}

// What the connection may not have sent is kept with what the door sends from now on.
void WebCall::KeepUnsent() {
    if (inFlight_ && !inFlight_->note) Keep(inFlight_->bytes);
    inFlight_.reset();
    for (const Message& message : outbox_)
        if (!message.note) Keep(message.bytes);
    outbox_.clear();
}

void WebCall::Hold() {
    KeepUnsent();
    state_ = State::Held;
    ++look_;
    settle_.cancel();
    auto grace = site_->resumeTime;
    site_->calls.tokens.SetDeadline(id_, ResumeTokens::Clock::now() + grace);
    site_->log->Board(NodeText() + " held for " + std::to_string(grace.count()) + " s: the page's connection dropped");
    grace_.expires_after(grace);
    grace_.async_wait([self = shared_from_this(), grace](const boost::system::error_code& error) {
        if (error || self->state_ != State::Held) return;
        self->site_->log->Board(self->NodeText() + " let go: the page did not come back within " +
                                std::to_string(grace.count()) + " s");
        self->HangUp();
    });
    ReadDoor();
}

void WebCall::Resume(const std::shared_ptr<BrowserLink>& browser, const std::string& address) {
    if (state_ == State::Ended) return browser->Close(uint16_t(1000));
    if (browser_) browser_->Close(kTakenOver);
    KeepUnsent();
    grace_.cancel();
    browser_ = browser;
    state_ = State::Restoring;
    site_->log->Board(NodeText() + " resumed from " + address);
    if (site_->counts) site_->counts->Resumed(LineName(CallKind::Web));
    LookAtScreen(kLooks);
}

// The screen is taken once the door has been quiet for a moment and stayed
// so while the monitor answered.
void WebCall::LookAtScreen(int tries) {
    outputWhileLooking_ = false;
    int look = ++look_;
    settle_.expires_after(kSettleTime);
    settle_.async_wait([self = shared_from_this(), look, tries](const boost::system::error_code& error) {
        if (error || look != self->look_) return;
        if (self->outputWhileLooking_ && tries > 1) return self->LookAtScreen(tries - 1);
        FetchPicture(self->door_.get_executor(), self->monitor_, kMonitorTime,
                     [self, look, tries](std::optional<host::ScreenPicture> picture) {
                         if (look != self->look_) return;
                         if (picture && self->outputWhileLooking_ && tries > 1) return self->LookAtScreen(tries - 1);
                         // Without the door's monitor, the page gets what it missed.
                         self->Restored(picture ? CallerScreenText(*picture) : self->kept_);
                     });
    });
}

void WebCall::Restored(const std::string& screen) {
    kept_.clear();
    state_ = State::Relaying;
    Note("resumed");
    outbox_.push_back({screen, false});
    Pump();
    ReadDoor();
}

void WebCall::HangUp() {
    if (!door_.is_open()) return;
    boost::system::error_code ignored;
    door_.shutdown(boost::asio::local::stream_protocol::socket::shutdown_both, ignored);
    door_.close(ignored);
}

void WebCall::End() {
    if (state_ == State::Ended) return;
    state_ = State::Ended;
    ++look_;
    grace_.cancel();
    settle_.cancel();
    site_->calls.tokens.Withdraw(id_);
    HangUp();
    if (browser_) std::exchange(browser_, nullptr)->Close(uint16_t(1000));
}

std::string WebCall::NodeText() const { return "node " + std::to_string(node_); }

}  // namespace board::web
