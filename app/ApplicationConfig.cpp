#include "app/ApplicationConfig.h"

#include "support/runtime/InOut.h"
#include "support/runtime/StandardError.h"
#include "support/runtime/Termination.h"
#include "support/runtime/TextFile.h"
#include "support/share/ShareTextFile.h"

namespace app {
namespace {

namespace runtime = support::runtime;

ApplicationConfig config;
constexpr char kConfigMissingMessage[] = "\\VARNOLL.CFG not found";

}  // namespace

ApplicationConfig& Config() { return config; }
void ResetApplicationConfig() { config = ApplicationConfig{}; }

void ReadApplicationConfig() {
    runtime::TextFile file;
    support::share::AssignShared(file, ".\\VARNOLL.CFG", support::share::OthersMayRead::Yes,
                                 support::share::OthersMayWrite::No);
    runtime::Reset(file, runtime::IoCheck::Deferred);
    if (runtime::IoResult() != 0) {
        runtime::Write(runtime::Output(), kConfigMissingMessage);
        runtime::WriteLineToStandardErrorApart(kConfigMissingMessage);
        runtime::Halt(kConfigMissingLevel);
    }
    size_t line = 1;
    while (!runtime::Eof(file)) {
        support::Text text = runtime::ReadLine(file);
        if (line <= kConfigLineCount) config.ConfigLines[line - 1] = text;
        ++line;
    }
    runtime::Close(file);
    config.LogFileName = config.ConfigLines[kLogFileLine - 1];
    config.GroupName = config.ConfigLines[kGroupNameLine - 1];
}

}  // namespace app
