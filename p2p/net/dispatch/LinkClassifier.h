#pragma once

// Which dispatcher a link needs, decided from its first bytes (a new link) or again when the BitTorrent
// dispatcher could use none of its bytes. Answers a dispatcher type, or 0 while undecided.

#include <cstdint>

// New link: a POST with a non-zero Content-Length (TCP only) is 1; an own frame holding a handshake
// (TCP only) is 2; a plain handshake is 3.
int ClassifyLink(const uint8_t* bytes, uint32_t available, int kind);
// A BitTorrent link whose bytes fit no plain message: a POST (TCP only) is 1, any own frame (TCP only) is
// 2, and a whole plain message of types 1 to 11 keeps it at 3.
int ReclassifyLink(const uint8_t* bytes, uint32_t available, int kind);
