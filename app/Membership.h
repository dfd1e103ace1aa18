#pragma once

// The membership application, once per caller: configuration, the kit,
// the title screen, the form filled top to bottom once, the log, the banner.
namespace app {

void MembershipApplication();

}  // namespace app
