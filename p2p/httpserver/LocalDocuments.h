#pragma once

#include <string>

// The small fixed documents of the local media server, each a complete HTTP reply.
// The proxy auto-configuration script: web media go through the local proxy, everything else direct.
std::string ProxyScriptReply();
// An empty script.
std::string EmptyScriptReply();
// The cross-domain policy that lets any page's player read from this server.
std::string CrossDomainReply();
