/*
 * AES-256-CBC encryption and decryption plus random bytes. Cipher() resolves, once per process,
 * the raw cipher functions of the provider that a normal fetch chooses. Each thread keeps one
 * context per direction and re-initialises it with the request's key and IV. GenerateRandom serves
 * bytes from a per-thread pool filled by RAND_bytes, wiping each byte as it is handed out. A fork
 * hook bumps a generation so children refill their pools. Atomic test switches can hide the
 * provider, fail the random source or substitute a counting sequence.
 */
#include "os/Crypto.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <pthread.h>
#include <strings.h>

namespace os {
namespace {

std::atomic<bool> providerMissing{false};
std::atomic<bool> randomFails{false};
std::atomic<bool> sequenceOn{false};
std::atomic<u32> sequenceNext{0};

// Raised in a forked child: every thread's pool is stale there.
std::atomic<u64> poolGeneration{1};

// Registered by pthread_atfork as the child handler. Bumping the generation makes every pool in
// the child stale at its next use.
void OnFork() { poolGeneration.fetch_add(1); }

// The cipher's own functions, taken from the provider that implements it.
// Going through EVP would ask the context for its key and IV lengths by
// parameter lookups on every set-up, which costs more than the key
// expansion itself; a request sets up a fresh key twice (one per side).
struct CipherFunctions {
    EVP_CIPHER* fetched = nullptr;  // holds its provider for the process's life
    void* providerContext = nullptr;
    OSSL_FUNC_cipher_newctx_fn* newContext = nullptr;
    OSSL_FUNC_cipher_freectx_fn* freeContext = nullptr;
    OSSL_FUNC_cipher_encrypt_init_fn* encryptInit = nullptr;
    OSSL_FUNC_cipher_decrypt_init_fn* decryptInit = nullptr;
    OSSL_FUNC_cipher_update_fn* update = nullptr;
    OSSL_FUNC_cipher_final_fn* final = nullptr;

    bool Complete() const {
        return newContext && freeContext && encryptInit && decryptInit && update && final;
    }
};

constexpr const char* kCipherName = "AES-256-CBC";

// True when the colon-separated list `names` holds `name` (any case).
bool HasName(const char* names, const char* name) {
    const size_t length = std::strlen(name);
    // Walks the list one colon-separated name at a time: with names "a:B", looking up "b" fails on
    // "a" and matches "B".
    for (const char* p = names; p && *p;) {
        const char* end = std::strchr(p, ':');
        const size_t n = end ? size_t(end - p) : std::strlen(p);
        // Comparing lengths first keeps a name that merely begins with `name` from matching.
        if (n == length && ::strncasecmp(p, name, n) == 0) return true;
        p = end ? end + 1 : nullptr;
    }
    return false;
}

CipherFunctions FindFunctions(const OSSL_DISPATCH* dispatch) {
    CipherFunctions f;
    // The dispatch table ends at an entry whose function_id is 0. Unrecognised entries are
    // skipped.
    for (; dispatch && dispatch->function_id != 0; ++dispatch) {
        switch (dispatch->function_id) {
        case OSSL_FUNC_CIPHER_NEWCTX: f.newContext = OSSL_FUNC_cipher_newctx(dispatch); break;
        case OSSL_FUNC_CIPHER_FREECTX: f.freeContext = OSSL_FUNC_cipher_freectx(dispatch); break;
        case OSSL_FUNC_CIPHER_ENCRYPT_INIT: f.encryptInit = OSSL_FUNC_cipher_encrypt_init(dispatch); break;
        case OSSL_FUNC_CIPHER_DECRYPT_INIT: f.decryptInit = OSSL_FUNC_cipher_decrypt_init(dispatch); break;
        case OSSL_FUNC_CIPHER_UPDATE: f.update = OSSL_FUNC_cipher_update(dispatch); break;
        case OSSL_FUNC_CIPHER_FINAL: f.final = OSSL_FUNC_cipher_final(dispatch); break;
        default: break;
        }
    }
    return f;
}

// The functions of the provider that a fetch of the cipher chooses (so the
// library's configuration still decides), or null when there is none.
const CipherFunctions* Cipher() {
    static const CipherFunctions* functions = []() -> const CipherFunctions* {
        ::pthread_atfork(nullptr, nullptr, OnFork);
        EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, kCipherName, nullptr);
        if (!cipher) return nullptr;
        const OSSL_PROVIDER* provider = EVP_CIPHER_get0_provider(cipher);
        if (!provider) {
            EVP_CIPHER_free(cipher);
            return nullptr;
        }
        int noCache = 0;
        // The algorithm table must be handed back with unquery once the matching entry's functions
        // are copied out.
        const OSSL_ALGORITHM* algorithms = OSSL_PROVIDER_query_operation(provider, OSSL_OP_CIPHER, &noCache);
        CipherFunctions found;
        for (const OSSL_ALGORITHM* a = algorithms; a && a->algorithm_names; ++a) {
            if (HasName(a->algorithm_names, kCipherName)) {
                found = FindFunctions(a->implementation);
                break;
            }
        }
        OSSL_PROVIDER_unquery_operation(provider, OSSL_OP_CIPHER, algorithms);
        found.fetched = cipher;
        found.providerContext = OSSL_PROVIDER_get0_provider_ctx(provider);
        // If any of the six functions is missing, there is no provider for this file; the fetched
        // cipher is freed and null is returned.
        if (!found.Complete()) {
            EVP_CIPHER_free(cipher);
            return nullptr;
        }
        // Never freed, so the fetched cipher, and with it the provider, stays loaded for the
        // process's life.
        return new CipherFunctions(found);  // kept for the process's life
    }();
    return functions;
}

// One cipher context per thread and direction, reused for every request of
// that thread: each request only sets its key and IV on it.
struct Context {
    void* ctx = nullptr;
    ~Context() {
        // A context exists only after Cipher() returned non-null, so the call here cannot see
        // null. It runs at thread exit.
        if (ctx) Cipher()->freeContext(ctx);
    }
};

// The thread's context for one direction with `key` and `iv` set.
void* ThreadContext(bool encrypt, const u8* key, const u8* iv) {
    thread_local Context contexts[2];
    const CipherFunctions* f = Cipher();
    if (!f) return nullptr;
    // Decryption uses slot 0 and encryption uses slot 1, so interleaved requests of both kinds
    // never disturb each other's context.
    Context& c = contexts[encrypt ? 1 : 0];
    if (!c.ctx) c.ctx = f->newContext(f->providerContext);
    if (!c.ctx) return nullptr;
    // Re-initialising with the new key and IV resets the reused context, so nothing of a previous
    // request carries over.
    const int ok = encrypt ? f->encryptInit(c.ctx, key, AesProvider::KeyLength, iv, AesProvider::BlockLength, nullptr)
                           : f->decryptInit(c.ctx, key, AesProvider::KeyLength, iv, AesProvider::BlockLength, nullptr);
    return ok == 1 ? c.ctx : nullptr;
}

struct RandomPool {
    u8 bytes[4096];
    // Starting fully used forces a refill on the first request.
    u32 used = sizeof bytes;  // all used: refill first
    u64 generation = 0;
    // The unused random bytes are wiped when the thread ends.
    ~RandomPool() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

bool Refill(RandomPool& pool) {
    if (RAND_bytes(pool.bytes, sizeof pool.bytes) != 1) return false;
    pool.used = 0;
    // Stamping the generation ties this fill to the current process, so a later fork makes it
    // stale.
    pool.generation = poolGeneration.load();
    return true;
}

u32 CheckArgs(u32 keyLength, u32 ivLength, const void* input, const void* out) {
    if (keyLength != AesProvider::KeyLength || ivLength != AesProvider::BlockLength || !out ||
        !input) {
        return STATUS_INVALID_PARAMETER;
    }
    return STATUS_SUCCESS;
}

}  // namespace

u32 AesProvider::Encrypt(const u8* key, u32 keyLength, const u8* iv, u32 ivLength, const u8* plain,
                         u32 plainLength, u8* out, u32 outCapacity, u32* outLength) const {
    if (u32 status = CheckArgs(keyLength, ivLength, plain, out); status != STATUS_SUCCESS) return status;
    if (!key || !iv || plainLength > 0x7FFFFFF0u) return STATUS_INVALID_PARAMETER;
    // The size check comes before any cipher work, so a short buffer leaves `out` untouched.
    if (outCapacity < CipherLength(plainLength)) return STATUS_BUFFER_TOO_SMALL;
    void* ctx = ThreadContext(true, key, iv);
    if (!ctx) return STATUS_UNSUCCESSFUL;
    const CipherFunctions* f = Cipher();
    size_t n = 0, tail = 0;
    // update writes the whole blocks, then final writes the padded last block after them at out +
    // n. The reported length is their sum.
    if (f->update(ctx, out, &n, outCapacity, plain, plainLength) != 1 ||
        f->final(ctx, out + n, &tail, outCapacity - n) != 1) {
        return STATUS_UNSUCCESSFUL;
    }
    if (outLength) *outLength = static_cast<u32>(n + tail);
    return STATUS_SUCCESS;
}

u32 AesProvider::Decrypt(const u8* key, u32 keyLength, const u8* iv, u32 ivLength, const u8* cipher,
                         u32 cipherLength, u8* out, u32 outCapacity, u32* outLength) const {
    if (u32 status = CheckArgs(keyLength, ivLength, cipher, out); status != STATUS_SUCCESS) return status;
    // Ciphertext must be whole, non-empty blocks: 48 bytes pass with 16-byte blocks, while 40
    // bytes or 0 bytes are rejected.
    if (!key || !iv || cipherLength == 0 || cipherLength % BlockLength != 0 ||
        cipherLength > 0x7FFFFFF0u) {
        return STATUS_INVALID_PARAMETER;
    }
    if (outCapacity < cipherLength) return STATUS_BUFFER_TOO_SMALL;
    void* ctx = ThreadContext(false, key, iv);
    if (!ctx) return STATUS_UNSUCCESSFUL;
    const CipherFunctions* f = Cipher();
    size_t n = 0, tail = 0;
    if (f->update(ctx, out, &n, outCapacity, cipher, cipherLength) != 1) {
        // Partial plaintext is wiped before returning on either failure. A failing final step (for
        // example bad padding) is reported separately as STATUS_DECRYPTION_FAILED.
        OPENSSL_cleanse(out, cipherLength);
        return STATUS_UNSUCCESSFUL;
    }
    if (f->final(ctx, out + n, &tail, outCapacity - n) != 1) {
        OPENSSL_cleanse(out, cipherLength);
        return STATUS_DECRYPTION_FAILED;
    }
    if (outLength) *outLength = static_cast<u32>(n + tail);
    return STATUS_SUCCESS;
}

std::unique_ptr<AesProvider> OpenAesProvider() {
    // The test switch is checked first. Without it, a provider is handed out only when Cipher()
    // resolved all six functions.
    if (providerMissing.load() || !Cipher()) return nullptr;
    return std::make_unique<AesProvider>();
}

u32 GenerateRandom(void* buffer, u32 length) {
    // A null buffer is accepted only for a zero length, which then succeeds without writing.
    if (!buffer && length) return STATUS_INVALID_PARAMETER;
    if (randomFails.load()) return STATUS_UNSUCCESSFUL;
    if (sequenceOn.load()) {
        // Each byte takes the low 8 bits of the counter: starting at 254 gives 254, 255, 0, 1.
        for (u32 i = 0; i < length; ++i) static_cast<u8*>(buffer)[i] = static_cast<u8>(sequenceNext++);
        return STATUS_SUCCESS;
    }
    // Called for its side effect of registering the fork hook before any pool is used.
    Cipher();  // registers the fork hook
    thread_local RandomPool pool;
    u8* out = static_cast<u8*>(buffer);
    while (length > 0) {
        // The pool refills when it is used up or was filled before a fork. On a refill failure,
        // the bytes already copied stay in the buffer.
        if (pool.used == sizeof pool.bytes || pool.generation != poolGeneration.load()) {
            if (!Refill(pool)) return STATUS_UNSUCCESSFUL;
        }
        // A 5000-byte request on a fresh pool takes 4096 bytes, refills, then takes 904.
        u32 take = std::min<u32>(length, sizeof pool.bytes - pool.used);
        std::memcpy(out, pool.bytes + pool.used, take);
        // Handed-out bytes are wiped from the pool, so it never keeps a copy of what a caller
        // received.
        OPENSSL_cleanse(pool.bytes + pool.used, take);
        pool.used += take;
        out += take;
        length -= take;
    }
    return STATUS_SUCCESS;
}

void SecureZero(void* buffer, size_t length) {
    if (buffer && length) OPENSSL_cleanse(buffer, length);
}

void SetProviderMissingForTesting(bool missing) { providerMissing = missing; }
void SetRandomFailsForTesting(bool fails) { randomFails = fails; }
// A negative start switches the sequence off; 0 or more switches it on from that value.
void SetRandomSequenceForTesting(int first) {
    sequenceNext = static_cast<u32>(first < 0 ? 0 : first);
    sequenceOn = first >= 0;
}

}  // namespace os
