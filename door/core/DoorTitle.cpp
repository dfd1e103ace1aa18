#include "door/core/DoorTitle.h"

namespace door {
namespace {

DoorTitleText title;

}  // namespace

DoorTitleText& DoorTitle() { return title; }
void ResetDoorTitle() { title = DoorTitleText{}; }

}  // namespace door
