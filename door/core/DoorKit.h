#pragma once

// Every module of the door kit back to its state before start-up.
namespace door {

void ResetDoorKit();

}  // namespace door
