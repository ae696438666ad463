#pragma once
// AES and random numbers from OpenSSL's libcrypto, in place of the system's
// cryptography provider. Results are NTSTATUS values, as the provider gave.
//
// The provider is looked up at run time in the system this replaces and may
// be missing there; OpenAesProvider gives null when the stand-in is told so
// (SetProviderMissingForTesting), so that callers' failure paths stay tested.
//
// Speed: the cipher is fetched once per process, its provider's functions
// are called directly (no EVP layer per call), and each thread reuses one
// context per direction; random bytes are drawn 4 KiB at a time into a per-thread pool and
// handed out from there (the pool is dropped in a forked child, so parent and
// child never hand out the same bytes, and every byte handed out is wiped
// from the pool).
#include <memory>

#include "base/Types.h"

namespace os {

inline constexpr u32 STATUS_SUCCESS = 0;
inline constexpr u32 STATUS_UNSUCCESSFUL = 0xC0000001;
inline constexpr u32 STATUS_INVALID_PARAMETER = 0xC000000D;
inline constexpr u32 STATUS_NO_MEMORY = 0xC0000017;
inline constexpr u32 STATUS_BUFFER_TOO_SMALL = 0xC0000023;
inline constexpr u32 STATUS_DLL_NOT_FOUND = 0xC0000135;
inline constexpr u32 STATUS_DECRYPTION_FAILED = 0xC000028B;

// True for a success status (not negative as a signed value).
inline bool NtSuccess(u32 status) { return static_cast<i32>(status) >= 0; }

// AES-256 in cipher block chaining mode with PKCS#7 block padding.
class AesProvider {
public:
    static constexpr u32 BlockLength = 16;
    static constexpr u32 KeyLength = 32;

    // The ciphertext length for `plainLength` bytes: the next whole block.
    static u32 CipherLength(u32 plainLength) { return (plainLength / BlockLength + 1) * BlockLength; }

    // Encrypts `plain` with `key` (KeyLength bytes) and `iv` (BlockLength
    // bytes, left unchanged) into `out`; STATUS_BUFFER_TOO_SMALL when
    // outCapacity is below CipherLength. *outLength receives the length.
    u32 Encrypt(const u8* key, u32 keyLength, const u8* iv, u32 ivLength, const u8* plain,
                u32 plainLength, u8* out, u32 outCapacity, u32* outLength) const;
    // Decrypts and checks the padding; STATUS_DECRYPTION_FAILED when it is
    // not valid. `out` needs cipherLength bytes.
    u32 Decrypt(const u8* key, u32 keyLength, const u8* iv, u32 ivLength, const u8* cipher,
                u32 cipherLength, u8* out, u32 outCapacity, u32* outLength) const;
};

// The provider, or null when it is missing.
std::unique_ptr<AesProvider> OpenAesProvider();

// Cryptographically strong random bytes; STATUS_UNSUCCESSFUL when the
// generator fails.
u32 GenerateRandom(void* buffer, u32 length);

// Zeroes memory in a way the compiler may not leave out.
void SecureZero(void* buffer, size_t length);

// Tests: a missing provider; a failing random generator.
void SetProviderMissingForTesting(bool missing);
void SetRandomFailsForTesting(bool fails);
// Tests: the random source hands out a counting sequence of bytes (first,
// first + 1, ... modulo 256, running on across calls and threads), or the real
// generator again with -1.
void SetRandomSequenceForTesting(int first);

}  // namespace os
