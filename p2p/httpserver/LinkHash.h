#pragma once

#include <cstdint>

// The scramble of the hash in the video links' http form, on 20 raw bytes. The constants are shared with
// the video component's link conversions, which must produce the same bytes.
// Plain -> scrambled.
void ScrambleLinkHash(uint8_t hash[20]);
// Scrambled -> plain.
void UnscrambleLinkHash(uint8_t hash[20]);
