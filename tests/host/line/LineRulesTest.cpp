#include "host/line/LineRules.h"

#include <gtest/gtest.h>

#include "host/line/Splits.h"

namespace {

using namespace host::line;
namespace received = pc::received;

constexpr uint64_t kStartUs = 1'000'000;

LineSpec Spec(LineKind kind, CharsetChoice charset = CharsetChoice::Cp437) {
    LineSpec spec;
    spec.kind = kind;
    spec.charset = charset;
    return spec;
}

// Takes what the line has for the host, as a writer that takes everything.
std::string Drain(LineRules& rules) {
    std::string out(rules.PendingOutput());
    rules.Sent(out.size());
    return out;
}

std::string TakeAll(LineRules& rules) {
    std::string got;
    while (rules.InputReady()) got.push_back(char(rules.TakeInput()));
    return got;
}

void SendText(LineRules& rules, std::string_view text) {
    for (char c : text) rules.Send(uint8_t(c));
}

struct Call {
    explicit Call(LineSpec spec, DtrRule dtr = DtrRule::HangsUp) : rules(spec, dtr) {
        rules.Connected(kStartUs);
        rules.SetOutputs(true, true, kStartUs);
    }
    LineRules rules;
};

TEST(LineRules, CarrierIsUpFromConnectAndDropsOnlyAfterTheLastByteIsTaken) {
    LineRules rules(Spec(LineKind::TcpFd), DtrRule::HangsUp);
    EXPECT_FALSE(rules.Inputs().dcd) << "before the call";
    EXPECT_TRUE(rules.Inputs().cts) << "nobody to send to: output is dropped, never held";
    rules.Connected(kStartUs);
    EXPECT_TRUE(rules.Inputs().dcd);
    EXPECT_TRUE(rules.Inputs().dsr);
    rules.Received("bye", kStartUs);
    rules.StreamEnded(kStartUs);
    EXPECT_TRUE(rules.Inputs().dcd) << "input still to deliver";
    EXPECT_EQ(rules.ReadRoom(), 0u) << "nothing more is read from an ended stream";
    EXPECT_EQ(TakeAll(rules), "bye");
    EXPECT_FALSE(rules.Inputs().dcd);
    EXPECT_EQ(rules.Phase(), CallPhase::Down);
    rules.Send('x');
    EXPECT_EQ(rules.OutputPending(), 0u) << "after the call output is dropped";
    EXPECT_TRUE(rules.CanSend());
}

// A door that stopped reading holds its caller back with RTS: once the
// caller is gone, that input can never be taken, and the call ends at once.
TEST(LineRules, AnEndedStreamsInputHeldBackByRtsDoesNotKeepTheCallUp) {
    Call call(Spec(LineKind::TcpFd));
    LineRules& rules = call.rules;
    rules.Received("typed ahead", kStartUs);
    rules.SetOutputs(true, false, kStartUs);
    rules.StreamEnded(kStartUs);
    EXPECT_EQ(rules.Phase(), CallPhase::Down);
    EXPECT_FALSE(rules.Inputs().dcd);
}

TEST(LineRules, DtrHeldLowPastTheDebounceHangsUpAfterOutputLeaves) {
    Call call(Spec(LineKind::TcpFd));
    LineRules& rules = call.rules;
    rules.SetOutputs(false, true, kStartUs);
    EXPECT_EQ(rules.NextDeadlineUs(), kStartUs + kDtrDebounceUs);
    rules.SetOutputs(true, true, kStartUs + kDtrDebounceUs / 2);
    EXPECT_EQ(rules.NextDeadlineUs(), UINT64_MAX) << "a blip does not hang up";
    rules.AdvanceTo(kStartUs + 2 * kDtrDebounceUs);
    EXPECT_EQ(rules.Phase(), CallPhase::Up);

    uint64_t dropUs = kStartUs + 3 * kDtrDebounceUs;
    SendText(rules, "last words");
    rules.SetOutputs(false, true, dropUs);
    rules.AdvanceTo(dropUs + kDtrDebounceUs);
    EXPECT_EQ(rules.Phase(), CallPhase::HangingUp) << "output still queued";
    EXPECT_TRUE(rules.Inputs().dcd);
    EXPECT_EQ(rules.NextDeadlineUs(), dropUs + kDtrDebounceUs + kHangUpDrainUs);
    EXPECT_EQ(Drain(rules), "last words");
    EXPECT_EQ(rules.Phase(), CallPhase::Down);
}

TEST(LineRules, OutputThatCannotLeaveIsDroppedWhenTheDrainTimeRunsOut) {
    Call call(Spec(LineKind::TcpFd));
    SendText(call.rules, "stuck");
    call.rules.SetOutputs(false, true, kStartUs);
    call.rules.AdvanceTo(kStartUs + kDtrDebounceUs + kHangUpDrainUs - 1);
    EXPECT_EQ(call.rules.Phase(), CallPhase::HangingUp);
    call.rules.AdvanceTo(kStartUs + kDtrDebounceUs + kHangUpDrainUs);
    EXPECT_EQ(call.rules.Phase(), CallPhase::Down);
    EXPECT_EQ(call.rules.OutputPending(), 0u);
}

TEST(LineRules, IgnoredDtrAndADtrNeverRaisedKeepTheCall) {
    Call ignored(Spec(LineKind::TcpFd), DtrRule::Ignored);
    ignored.rules.SetOutputs(false, false, kStartUs);
    LineRules neverRaised(Spec(LineKind::TcpFd), DtrRule::HangsUp);
    neverRaised.Connected(kStartUs);
    neverRaised.SetOutputs(false, false, kStartUs);
    for (LineRules* rules : {&ignored.rules, &neverRaised}) {
        rules->AdvanceTo(kStartUs + 10 * kDtrDebounceUs);
        EXPECT_EQ(rules->Phase(), CallPhase::Up);
    }
}

TEST(LineRules, CtsDropsAtTheHighWaterAndTheUartIsHeldAtTheLimit) {
    Call call(Spec(LineKind::TcpFd));
    LineRules& rules = call.rules;
    size_t sent = 0;
    while (rules.Inputs().cts) {
        rules.Send('a');
        ++sent;
    }
    EXPECT_EQ(sent, kCtsHighWater);
    EXPECT_TRUE(rules.CanSend()) << "a door without flow control goes on";
    while (rules.CanSend()) {
        rules.Send('b');
        ++sent;
    }
    EXPECT_EQ(sent, kOutputLimit);
    EXPECT_EQ(Drain(rules).size(), kOutputLimit) << "nothing lost";
    EXPECT_TRUE(rules.Inputs().cts);
    EXPECT_TRUE(rules.CanSend());
}

TEST(LineRules, RtsLowHoldsTheCallerBackAndReadingStopsAtTheInputLimit) {
    Call call(Spec(LineKind::TcpFd));
    LineRules& rules = call.rules;
    rules.SetOutputs(true, false, kStartUs);
    rules.Received("held", kStartUs);
    EXPECT_FALSE(rules.InputReady());
    EXPECT_EQ(rules.ReadRoom(), 0u);
    rules.SetOutputs(true, true, kStartUs);
    EXPECT_EQ(TakeAll(rules), "held");
    rules.Received(std::string(kInputLimit, 'k'), kStartUs);
    EXPECT_EQ(rules.ReadRoom(), 0u);
    rules.TakeInput();
    EXPECT_EQ(rules.ReadRoom(), 1u);
}

TEST(LineRules, TelnetBreaksBothWaysAndDataEscaped) {
    Call call(Spec(LineKind::TelnetFd));
    LineRules& rules = call.rules;
    Drain(rules);  // the greeting
    rules.Received(std::string("a\xFF\xF3" "b", 4), kStartUs);
    EXPECT_EQ(rules.NextInputMarks(), 0);
    EXPECT_EQ(rules.TakeInput(), 'a');
    EXPECT_EQ(rules.NextInputMarks(), received::kBreak);
    EXPECT_EQ(rules.TakeInput(), 0);
    EXPECT_EQ(rules.NextInputMarks(), 0);
    EXPECT_EQ(rules.TakeInput(), 'b');

    rules.Send(0xFF);
    EXPECT_TRUE(rules.SetBreak(true));
    EXPECT_FALSE(rules.SetBreak(true)) << "one break per rise of the bit";
    EXPECT_TRUE(rules.SetBreak(false));
    EXPECT_EQ(Drain(rules), "\xFF\xFF\xFF\xF3");
    LineRules raw(Spec(LineKind::TcpFd), DtrRule::HangsUp);
    raw.Connected(kStartUs);
    EXPECT_TRUE(raw.SetBreak(true)) << "the attachment breaks the host line itself";
    EXPECT_EQ(raw.OutputPending(), 0u);
}

TEST(LineRules, Utf8CallersGetGlyphsAndTheDoorGetsCp437) {
    Call call(Spec(LineKind::TcpFd, CharsetChoice::Utf8));
    SendText(call.rules, "\x04\xDB");
    EXPECT_EQ(Drain(call.rules), "\xE2\x99\xA6\xE2\x96\x88");
    call.rules.Received("\xC3\xA9", kStartUs);
    EXPECT_EQ(TakeAll(call.rules), "\x82");
}

// utf8=auto: the probe goes out first; the door's output from its first
// byte the sets show differently, and the caller's keys, wait for the answer
// and then go on in the set it found.
TEST(LineRules, TheProbesAnswerSetsTheCharacterSetForWhatWaitedBothWays) {
    struct Case {
        const char* name;
        std::string answer;  // what the terminal sends back, keys around it
        uint64_t waitUs;     // then this long
        Charset found;
        std::string out;  // what the door's "\xDB" becomes
        std::string keys;
    };
    const Case cases[] = {
        {"UTF-8", "k\x1B[1;2R\xC3\xA9", 0, Charset::Utf8, "\xE2\x96\x88", "k\x82"},
        {"CP437", "\x1B[1;3R\x82", 0, Charset::Cp437, "\xDB", "\x82"},
        {"silent", "", kProbePatienceUs, Charset::Cp437, "\xDB", ""},
    };
    for (const Case& c : cases) {
        Call call(Spec(LineKind::TcpFd, CharsetChoice::Auto));
        LineRules& rules = call.rules;
        EXPECT_EQ(Drain(rules), "\r\xC3\xA9\x1B[6n\r\x1B[K") << c.name;
        rules.Send(0xDB);
        EXPECT_EQ(rules.OutputPending(), 0u) << c.name << ": the door's output waits for the answer";
        rules.Received(c.answer, kStartUs);
        EXPECT_FALSE(rules.InputReady() && c.answer.empty()) << c.name;
        rules.AdvanceTo(kStartUs + c.waitUs);
        EXPECT_EQ(rules.CurrentCharset(), c.found) << c.name;
        EXPECT_EQ(Drain(rules), c.out) << c.name;
        EXPECT_EQ(TakeAll(rules), c.keys) << c.name;
    }
}

// The door's start reaches the caller while the probe waits: what both sets
// show alike goes at once (carried over for VT), and from the first byte
// they would not, everything waits for the answer.
TEST(LineRules, WhileTheProbeWaitsWhatBothSetsShowAlikeGoesAtOnce) {
    struct Case {
        const char* name;
        std::string door;
        std::string atOnce;
        std::string answer;
        std::string after;
    };
    const Case cases[] = {
        {"a clear and text", "\x1B[2J\x1B[1;33mHi\r\n", "\x1B[2J\x1B[H\x1B[1;33mHi\r\n", "\x1B[1;2R", ""},
        {"a glyph holds the rest, UTF-8", "Hi \xFA\x1B[K.", "Hi ", "\x1B[1;2R", "\xC2\xB7\x1B[2K."},
        {"a glyph holds the rest, CP437", "Hi \xFA\x1B[K.", "Hi ", "\x1B[1;3R", "\xFA\x1B[K."},
        {"the control range's glyphs hold", "\x01ok", "", "\x1B[1;3R", "\x01ok"},
        {"the 80th column's wrap holds", std::string(80, '-') + "x", std::string(79, '-'), "\x1B[1;2R",
         "-\r\nx"},
    };
    for (const Case& c : cases) {
        Call call(Spec(LineKind::TcpFd, CharsetChoice::Auto));
        Drain(call.rules);
        SendText(call.rules, c.door);
        EXPECT_EQ(Drain(call.rules), c.atOnce) << c.name;
        call.rules.Received(c.answer, kStartUs + 1000);
        EXPECT_EQ(Drain(call.rules), c.after) << c.name;
        EXPECT_EQ(TakeAll(call.rules), "") << c.name;
    }
}

// A telnet caller's terminal type decides while the probe waits; the
// probe's answer, when it comes, is still no key.
TEST(LineRules, ATelnetTerminalTypeDecidesAtOnceAndTheAnswerIsStillTakenOut) {
    Call call(Spec(LineKind::TelnetFd, CharsetChoice::Auto));
    Drain(call.rules);
    call.rules.Send(0xDB);
    std::string type{char(kIac), char(kWill), char(kOptionTerminalType), char(kIac), char(kSb),
                     char(kOptionTerminalType), char(kTerminalTypeIs)};
    type += "SyncTERM";
    type += {char(kIac), char(kSe)};
    call.rules.Received(type, kStartUs + 1000);
    EXPECT_EQ(call.rules.CurrentCharset(), Charset::Cp437);
    EXPECT_NE(Drain(call.rules).find("\xDB"), std::string::npos) << "the held glyph goes, as CP437";
    call.rules.Received("a\x1B[1;2Rb", kStartUs + 2000);
    EXPECT_EQ(TakeAll(call.rules), "ab");
    EXPECT_EQ(call.rules.CurrentCharset(), Charset::Cp437) << "the type has the last word";
}

// An answer that comes after the patience changes the set from then on and
// is not taken for keys.
TEST(LineRules, ALateAnswerIsNoKeyAndSetsTheCharacterSetFromThenOn) {
    Call call(Spec(LineKind::TcpFd, CharsetChoice::Auto));
    Drain(call.rules);
    call.rules.Send(0xDB);
    call.rules.AdvanceTo(kStartUs + kProbePatienceUs);
    EXPECT_EQ(Drain(call.rules), "\xDB");
    call.rules.Received("x\x1B[1;2Ry", kStartUs + kProbePatienceUs + 300'000);
    EXPECT_EQ(TakeAll(call.rules), "xy");
    EXPECT_EQ(call.rules.CurrentCharset(), Charset::Utf8);
    call.rules.Send(0xDB);
    EXPECT_EQ(Drain(call.rules), "\xE2\x96\x88");
    call.rules.AdvanceTo(kStartUs + kProbePatienceUs + kLateAnswerUs);
    EXPECT_EQ(call.rules.NextDeadlineUs(), UINT64_MAX) << "nothing more is looked for";
}

// A telnet line that is the first to meet its caller waits a moment for the
// terminal type: one that names its set sends no probe at all.
TEST(LineRules, ALineThatAsksTheTypeSendsTheProbeOnlyWhenTheTypeDoesNotTell) {
    auto type = [](const std::string& name) {
        std::string bytes{char(kIac), char(kWill), char(kOptionTerminalType), char(kIac), char(kSb),
                          char(kOptionTerminalType), char(kTerminalTypeIs)};
        return bytes + name + std::string{char(kIac), char(kSe)};
    };
    struct Case {
        const char* name;
        std::string client;
        uint64_t afterUs;
        bool probed;
        std::string glyph;  // the door's DBh as it went out; empty: still held
    };
    const Case cases[] = {
        {"a UTF-8 type", type("XTERM-256COLOR"), 0, false, "\xE2\x96\x88"},
        {"a CP437 type", type("ANSI-BBS"), 0, false, "\xDB"},
        {"a type that does not tell", type("VT100"), 0, true, ""},
        {"a refusal", std::string{char(kIac), char(kWont), char(kOptionTerminalType)}, 0, true, ""},
        {"silence past the wait", "", kTerminalTypeWaitUs, true, ""},
        {"silence within the wait", "", kTerminalTypeWaitUs - 1, false, ""},
    };
    for (const Case& c : cases) {
        Call call(Spec(LineKind::TelnetListen, CharsetChoice::Auto));
        Drain(call.rules);
        call.rules.Send(0xDB);
        call.rules.Received(c.client + "k", kStartUs + 10);
        call.rules.AdvanceTo(kStartUs + c.afterUs);
        std::string out = Drain(call.rules);
        EXPECT_EQ(out.find("\x1B[6n") != std::string::npos, c.probed) << c.name << ": " << out;
        if (c.glyph.empty()) continue;  // the set is not known yet: the glyph and the key wait
        EXPECT_TRUE(out.ends_with(c.glyph)) << c.name << ": " << out;
        EXPECT_EQ(TakeAll(call.rules), "k") << c.name;
    }
}

}  // namespace
