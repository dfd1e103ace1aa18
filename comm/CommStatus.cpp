#include "comm/CommStatus.h"

namespace comm {
namespace {

uint16_t status = kSuccess;

}  // namespace

uint16_t GetCommStatus() { return status; }
void SetCommStatus(uint16_t code) { status = code; }

}  // namespace comm
