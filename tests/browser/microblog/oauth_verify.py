"""Checks OAuth 1.0a HMAC-SHA1 signatures with oauthlib, as a conformant server would.

Reads a JSON list of requests {uri, method, body, headers, consumer_secret, token_secret} on standard
input and prints one line per request: "OK" or "BAD <uri>".
"""
import json
import sys

from oauthlib.oauth1.rfc5849 import signature
from oauthlib.oauth1.rfc5849.endpoints.base import BaseEndpoint


def main():
    endpoint = BaseEndpoint(request_validator=None)
    for item in json.load(sys.stdin):
        request = endpoint._create_request(item["uri"], item["method"], item["body"], item["headers"])
        ok = signature.verify_hmac_sha1(request, item["consumer_secret"], item["token_secret"])
        print("OK" if ok else "BAD " + item["uri"])


if __name__ == "__main__":
    main()
