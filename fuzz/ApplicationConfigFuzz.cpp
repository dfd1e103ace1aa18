// libFuzzer target: a VARNOLL.CFG of any content is read without faulting.
#include "app/ApplicationConfig.h"
#include "door/core/DoorKit.h"
#include "fuzz/FuzzMachine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    fuzz::PowerOnOnce();
    door::ResetDoorKit();
    app::ResetApplicationConfig();
    fuzz::WriteDriveFile("VARNOLL.CFG", fuzz::AsText(bytes, size));
    fuzz::RunToTermination([] { app::ReadApplicationConfig(); });
    return 0;
}
