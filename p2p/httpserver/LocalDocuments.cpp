#include "p2p/httpserver/LocalDocuments.h"

#include <cstdio>

namespace {

std::string reply(const char* type, const std::string& body) {
    char header[512];
    snprintf(header, sizeof header,
             "HTTP/1.1 200 OK\r\nServer: Vexo Server/3.0\r\nContent-Type: %s\r\nCache-Control: "
             "no-cache\r\npragma: "
             "no-cache\r\nContent-Length: %u\r\nConnection: close\r\n\r\n",
             type, static_cast<unsigned>(body.size()));
    return header + body;
}

const char kProxyScript[] =
    "function FindProxyForURL(url,host){\n"
    "if(host==\"localhost\"||host==\"127.0.0.1\")return \"DIRECT\";\n"
    "if(url.substring(0,7)!=\"http://\")return \"DIRECT\";\n"
    "if(dnsDomainIs(host,\"vexo.net\")||host==\"0.0.0.0\"||"
    "/^(127|10)\\.\\d+\\.\\d+\\.\\d+$/.test(host)||"
    "/^172\\.(1[6-9]|2\\d|3[01])\\.\\d+\\.\\d+$/.test(host)||"
    "/^169\\.254\\.\\d+\\.\\d+$/.test(host)||/^192\\.168\\.\\d+\\.\\d+$/.test(host)||"
    "/^(22[3-9]|2[3-4]\\d|25[0-5])\\.\\d+\\.\\d+\\.\\d+$/.test(host))return \"DIRECT\";\n"
    "if(/\\/[^\\/?]*\\.(flv|hlv|mp4|m4v|f4v|mp3|wma)(\\?|$)/i.test(url)||"
    "/\\/(get_video|videoplayback)\\?\\w/.test(url))return \"PROXY localhost:8031\";\n"
    "return \"DIRECT\";\n"
    "}\n";

}  // namespace

std::string ProxyScriptReply() { return reply("text/plain", kProxyScript); }

std::string EmptyScriptReply() { return reply("text/plain", ""); }

std::string CrossDomainReply() {
    return reply("text/xml",
                 "\t<?xml version=\"1.0\" ?>  <cross-domain-policy> <allow-access-from domain=\"*\" "
                 "secure=\"true\" />  </cross-domain-policy>");
}
