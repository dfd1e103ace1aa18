#pragma once
#include <cstdint>

#include "pc/devices/video/Video.h"

// int 10h, the BIOS video services, on the adapter of pc/devices/video.
namespace pc::bios {

inline constexpr uint8_t kVideoVector = 0x10;

// Resets the adapter to its start-up mode and points int 10h here.
void InstallVideoBios(video::VideoAdapter adapter);

}  // namespace pc::bios
