/*
 * Wraps the AES provider opened at construction. When it could not be opened, both Encrypt and
 * GenerateRandom return STATUS_DLL_NOT_FOUND.
 */
#include "driver/Cryptmodule.h"

TCryptography::TCryptography() : Provider(os::OpenAesProvider()) {}

TCryptography::~TCryptography() = default;

u32 TCryptography::Encrypt(const u8* key, u32 keyLength, const u8* plain, u32 plainLength, u8* iv,
                           u32* ivLength, u8* cipher, u32 cipherCapacity, u32* cipherLength) const {
    if (!Provider) return os::STATUS_DLL_NOT_FOUND;
    // The IV is drawn fresh on each call, BlockLength bytes, and the same buffer is handed to the
    // provider.
    u32 status = os::GenerateRandom(iv, os::AesProvider::BlockLength);
    if (!os::NtSuccess(status)) return status;
    *ivLength = os::AesProvider::BlockLength;
    return Provider->Encrypt(key, keyLength, iv, *ivLength, plain, plainLength, cipher, cipherCapacity,
                             cipherLength);
}

u32 TCryptography::GenerateRandom(void* buffer, u32 length) const {
    if (!Provider) return os::STATUS_DLL_NOT_FOUND;
    return os::GenerateRandom(buffer, length);
}
