#define OPENSSL_SUPPRESS_DEPRECATED
#include "p2p/core/Sha1.h"

#include <openssl/sha.h>

#include <cstring>
#include <new>

static_assert(sizeof(SHA_CTX) <= sizeof(Sha1Context::impl), "SHA-1 state does not fit the context");

namespace {
SHA_CTX* state(Sha1Context* context) { return reinterpret_cast<SHA_CTX*>(context->impl); }
}  // namespace

Sha1Context* Sha1Reset(Sha1Context* context) {
    if (!context) return nullptr;
    context->Length_Low = 0;
    context->Length_High = 0;
    context->Computed = 0;
    context->Corrupted = 0;
    memset(context->Message_Digest, 0, sizeof context->Message_Digest);
    SHA1_Init(new (context->impl) SHA_CTX);
    return context;
}

int Sha1ResetCode(Sha1Context* context) { return Sha1Reset(context) ? shaSuccess : shaNull; }

int Sha1Input(Sha1Context* context, const uint8_t* bytes, unsigned int length) {
    if (length == 0) return shaSuccess;
    if (!context || !bytes) return shaNull;
    if (context->Computed) {
        context->Corrupted = shaStateError;
        return shaStateError;
    }
    if (context->Corrupted) return context->Corrupted;
    uint64_t bits = (static_cast<uint64_t>(context->Length_High) << 32) | context->Length_Low;
    uint64_t added = static_cast<uint64_t>(length) * 8u;
    if (bits + added < bits) {
        // The reference code marks a length overflow with the code 1.
        context->Corrupted = 1;
        return 1;
    }
    bits += added;
    context->Length_Low = static_cast<uint32_t>(bits);
    context->Length_High = static_cast<uint32_t>(bits >> 32);
    SHA1_Update(state(context), bytes, length);
    return shaSuccess;
}

int Sha1Result(Sha1Context* context, uint8_t digest[SHA1HashSize]) {
    if (!context || !digest) return shaNull;
    if (context->Corrupted) return context->Corrupted;
    if (!context->Computed) {
        SHA1_Final(context->Message_Digest, state(context));
        context->Computed = 1;
    }
    memcpy(digest, context->Message_Digest, SHA1HashSize);
    return shaSuccess;
}

void Sha1Digest(const void* data, size_t length, uint8_t digest[SHA1HashSize]) {
    SHA1(static_cast<const unsigned char*>(data), length, digest);
}
