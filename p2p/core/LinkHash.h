#pragma once

#include <cstdint>

// The scramble of the hash in the video links' http form and in the link records, on 20 raw bytes: the one
// rotation table and mask. The video component's link conversions must produce the same bytes.
// Plain -> scrambled.
void ScrambleLinkHash(uint8_t hash[20]);
// Scrambled -> plain.
void UnscrambleLinkHash(uint8_t hash[20]);
