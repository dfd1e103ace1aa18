#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "board/web/ResumeTokens.h"
#include "board/web/Site.h"

// One web call's door end: the desk's socket pair, relayed to whichever of the
// page's connections the call is on. When that connection drops without the
// page's goodbye, the call is held: the board keeps its end of the pair, so the
// door's carrier stays up and it sees nothing, and the door's output is taken
// and kept (its last kKeptOutput bytes). The page may come back within the
// grace with the call's one-time token; it then gets a new token and the screen
// as the PC shows it, and the call goes on. A grace run out closes the pair,
// which the door takes as the caller's hang-up.
namespace board::web {

// What a call needs of the page's connection it is on.
class BrowserLink {
public:
    virtual ~BrowserLink() = default;
    // One message: the door's bytes as a binary frame, or the line's own note
    // (JSON) as a text frame. `bytes` stays alive until `done`, which says
    // whether the connection took it.
    virtual void Send(std::string_view bytes, bool note, std::function<void(bool)> done) = 0;
    // The call ended, or another connection took it over.
    virtual void Close(uint16_t code) = 0;
};

// The close code a connection gets when the page came back on another one.
inline constexpr uint16_t kTakenOver = 4001;
// The door's output kept while no page is there: the screen is sent whole on
// return, so this only stands in for it when the door has no monitor.
inline constexpr size_t kKeptOutput = 64 * 1024;

class WebCall : public std::enable_shared_from_this<WebCall> {
public:
    WebCall(const boost::asio::any_io_executor& executor, SiteHandle site);
    ~WebCall();

    // Gives the desk one end of a new socket pair for the caller on `browser`;
    // false when no pair could be made.
    bool Place(const std::shared_ptr<BrowserLink>& browser, const Caller& caller);
    // The page's keys; `done` once the door's end took them (false: the call is over).
    void FromBrowser(std::string bytes, std::function<void(bool)> done);
    // The connection ended: with the page's goodbye (or a fault of the page's
    // making), which ends the call, or dropped, which holds it.
    void BrowserGone(const BrowserLink* browser, bool goodbye);
    // The page came back with this call's token on `browser`, from `address`.
    void Resume(const std::shared_ptr<BrowserLink>& browser, const std::string& address);

private:
    enum class State { Relaying, Held, Restoring, Ended };
    struct Message {
        std::string bytes;
        bool note = false;
    };

    void Placed(int node, const std::string& monitor);
    void Note(const char* call);
    void ReadDoor();
    void OnDoorOutput(std::string bytes);
    void Keep(std::string_view bytes);
    void KeepUnsent();
    void Pump();
    void Hold();
    void LookAtScreen(int tries);
    void Restored(const std::string& screen);
    void HangUp();
    void End();
    std::string NodeText() const;

    SiteHandle site_;
    boost::asio::local::stream_protocol::socket door_;
    boost::asio::steady_timer grace_;
    boost::asio::steady_timer settle_;
    CallId id_ = 0;
    int node_ = 0;         // 0: the desk gave the call no node
    std::string monitor_;  // the node's monitor socket; empty: none
    State state_ = State::Relaying;
    std::shared_ptr<BrowserLink> browser_;
    std::deque<Message> outbox_;          // for the page's connection, in order
    std::shared_ptr<Message> inFlight_;  // the one being written
    bool readingDoor_ = false;
    std::array<char, 4096> fromDoor_{};
    std::string kept_;
    bool outputWhileLooking_ = false;
    int look_ = 0;  // which look at the screen is the current one
};

}  // namespace board::web
