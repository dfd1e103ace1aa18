// The door: build/varnoll.
#include "app/Membership.h"
#include "app/StartUp.h"
#include "host/Wiring.h"
#include "support/runtime/Program.h"

int main(int argc, char** argv) {
    host::AttachToPc();
    return support::runtime::RunProgram(argc, argv, app::StartUpUnits(), app::MembershipApplication);
}
