#include "os/Crypto.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pthread.h>

namespace os {
namespace {

std::atomic<bool> providerMissing{false};
std::atomic<bool> randomFails{false};
std::atomic<bool> sequenceOn{false};
std::atomic<u32> sequenceNext{0};

// Raised in a forked child: every thread's pool is stale there.
std::atomic<u64> poolGeneration{1};

void OnFork() { poolGeneration.fetch_add(1); }

const EVP_CIPHER* Cipher() {
    static const EVP_CIPHER* cipher = [] {
        ::pthread_atfork(nullptr, nullptr, OnFork);
        return EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    }();
    return cipher;
}

// One context per thread and direction, reused for every request of that
// thread: after the first set-up only the key and IV change, which spares the
// cipher's set-up on each request.
struct Context {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    bool ready = false;
    ~Context() { EVP_CIPHER_CTX_free(ctx); }
};

// Sets `key` and `iv` on the thread's context for one direction.
EVP_CIPHER_CTX* ThreadContext(bool encrypt, const u8* key, const u8* iv) {
    thread_local Context contexts[2];
    Context& c = contexts[encrypt ? 1 : 0];
    if (!c.ctx || !Cipher()) return nullptr;
    const EVP_CIPHER* cipher = c.ready ? nullptr : Cipher();
    int ok = encrypt ? EVP_EncryptInit_ex2(c.ctx, cipher, key, iv, nullptr)
                     : EVP_DecryptInit_ex2(c.ctx, cipher, key, iv, nullptr);
    c.ready = ok == 1;
    return ok == 1 ? c.ctx : nullptr;
}

struct RandomPool {
    u8 bytes[4096];
    u32 used = sizeof bytes;  // all used: refill first
    u64 generation = 0;
    ~RandomPool() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

bool Refill(RandomPool& pool) {
    if (RAND_bytes(pool.bytes, sizeof pool.bytes) != 1) return false;
    pool.used = 0;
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
    if (outCapacity < CipherLength(plainLength)) return STATUS_BUFFER_TOO_SMALL;
    EVP_CIPHER_CTX* ctx = ThreadContext(true, key, iv);
    if (!ctx) return STATUS_UNSUCCESSFUL;
    int n = 0, tail = 0;
    if (EVP_EncryptUpdate(ctx, out, &n, plain, static_cast<int>(plainLength)) != 1 ||
        EVP_EncryptFinal_ex(ctx, out + n, &tail) != 1) {
        return STATUS_UNSUCCESSFUL;
    }
    if (outLength) *outLength = static_cast<u32>(n + tail);
    return STATUS_SUCCESS;
}

u32 AesProvider::Decrypt(const u8* key, u32 keyLength, const u8* iv, u32 ivLength, const u8* cipher,
                         u32 cipherLength, u8* out, u32 outCapacity, u32* outLength) const {
    if (u32 status = CheckArgs(keyLength, ivLength, cipher, out); status != STATUS_SUCCESS) return status;
    if (!key || !iv || cipherLength == 0 || cipherLength % BlockLength != 0 ||
        cipherLength > 0x7FFFFFF0u) {
        return STATUS_INVALID_PARAMETER;
    }
    if (outCapacity < cipherLength) return STATUS_BUFFER_TOO_SMALL;
    EVP_CIPHER_CTX* ctx = ThreadContext(false, key, iv);
    if (!ctx) return STATUS_UNSUCCESSFUL;
    int n = 0, tail = 0;
    if (EVP_DecryptUpdate(ctx, out, &n, cipher, static_cast<int>(cipherLength)) != 1) {
        return STATUS_UNSUCCESSFUL;
    }
    if (EVP_DecryptFinal_ex(ctx, out + n, &tail) != 1) {
        OPENSSL_cleanse(out, cipherLength);
        return STATUS_DECRYPTION_FAILED;
    }
    if (outLength) *outLength = static_cast<u32>(n + tail);
    return STATUS_SUCCESS;
}

std::unique_ptr<AesProvider> OpenAesProvider() {
    if (providerMissing.load() || !Cipher()) return nullptr;
    return std::make_unique<AesProvider>();
}

u32 GenerateRandom(void* buffer, u32 length) {
    if (!buffer && length) return STATUS_INVALID_PARAMETER;
    if (randomFails.load()) return STATUS_UNSUCCESSFUL;
    if (sequenceOn.load()) {
        for (u32 i = 0; i < length; ++i) static_cast<u8*>(buffer)[i] = static_cast<u8>(sequenceNext++);
        return STATUS_SUCCESS;
    }
    Cipher();  // registers the fork hook
    thread_local RandomPool pool;
    u8* out = static_cast<u8*>(buffer);
    while (length > 0) {
        if (pool.used == sizeof pool.bytes || pool.generation != poolGeneration.load()) {
            if (!Refill(pool)) return STATUS_UNSUCCESSFUL;
        }
        u32 take = std::min<u32>(length, sizeof pool.bytes - pool.used);
        std::memcpy(out, pool.bytes + pool.used, take);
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
void SetRandomSequenceForTesting(int first) {
    sequenceNext = static_cast<u32>(first < 0 ? 0 : first);
    sequenceOn = first >= 0;
}

}  // namespace os
