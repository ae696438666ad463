#pragma once
// The cipher of the request envelope: AES-256-CBC with block padding and the
// random numbers of each request, from the system's provider (os/Crypto.h),
// which may be missing; then every call fails with STATUS_DLL_NOT_FOUND.
#include <memory>

#include "base/Types.h"
#include "os/Crypto.h"

class TCryptography {
public:
    TCryptography();
    ~TCryptography();
    TCryptography(const TCryptography&) = delete;
    TCryptography& operator=(const TCryptography&) = delete;

    bool Available() const { return Provider != nullptr; }

    // Draws a random IV (BlockLength bytes into `iv`, its length into
    // *ivLength) and encrypts `plain` with it into `cipher`; a status. The
    // IV stays the one drawn, whatever the cipher's chaining state.
    u32 Encrypt(const u8* key, u32 keyLength, const u8* plain, u32 plainLength, u8* iv, u32* ivLength,
                u8* cipher, u32 cipherCapacity, u32* cipherLength) const;
    u32 GenerateRandom(void* buffer, u32 length) const;

private:
    std::unique_ptr<os::AesProvider> Provider;
};
