// The door: build/varnoll.
#include "app/Membership.h"
#include "app/StartUp.h"
#include "support/runtime/Program.h"

int main(int argc, char** argv) {
    return support::runtime::RunProgram(argc, argv, app::StartUpUnits(), app::MembershipApplication);
}
