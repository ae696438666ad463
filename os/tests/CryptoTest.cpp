/*
 * Tests the crypto layer against a known AES-256-CBC vector and against OpenSSL's own AES-256-CBC
 * for a range of lengths. It also checks parameter and buffer-size refusals and the testing hooks
 * for a missing provider, failing random and a fixed random sequence. Other tests check that
 * random draws differ across calls and across fork, and that SecureZero clears a buffer. The
 * fixture turns every hook off after each test.
 */
#include "os/Crypto.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Turns hex text into bytes two characters at a time; a trailing odd character is dropped because
// the loop needs both characters of a pair.
std::vector<u8> Hex(const char* text) {
    std::vector<u8> out;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2) {
        out.push_back(static_cast<u8>(std::stoi(std::string(text + i, 2), nullptr, 16)));
    }
    return out;
}

class CryptoTest : public ::testing::Test {
protected:
    // Runs even when a test fails early, so no hook stays on for later tests.
    void TearDown() override {
        os::SetProviderMissingForTesting(false);
        os::SetRandomFailsForTesting(false);
        os::SetRandomSequenceForTesting(-1);
    }
};

// The published AES-256-CBC example vector; a padding block follows.
TEST_F(CryptoTest, EncryptsTheKnownVectorAndDecryptsBack) {
    auto provider = os::OpenAesProvider();
    ASSERT_TRUE(provider);
    auto key = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    auto iv = Hex("000102030405060708090a0b0c0d0e0f");
    auto plain = Hex("6bc1bee22e409f96e93d7e117393172a");
    auto expected = Hex("f58c4c04d6e5f1ba779eabfb5f7bfbd6");
    // A 16-byte plaintext gains a whole padding block, so 32 bytes come out; only the first block
    // is checked against the vector.
    u8 cipher[32];
    u32 length = 0;
    ASSERT_EQ(provider->Encrypt(key.data(), 32, iv.data(), 16, plain.data(), 16, cipher, 32, &length),
              os::STATUS_SUCCESS);
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(0, std::memcmp(cipher, expected.data(), 16));

    u8 back[32];
    u32 backLength = 0;
    ASSERT_EQ(provider->Decrypt(key.data(), 32, iv.data(), 16, cipher, 32, back, 32, &backLength),
              os::STATUS_SUCCESS);
    // Decryption strips the padding block, giving back the 16 bytes.
    EXPECT_EQ(backLength, 16u);
    EXPECT_EQ(0, std::memcmp(back, plain.data(), 16));

    key[0] ^= 1;  // a wrong key leaves a padding that does not check out
    EXPECT_EQ(provider->Decrypt(key.data(), 32, iv.data(), 16, cipher, 32, back, 32, &backLength),
              os::STATUS_DECRYPTION_FAILED);
}

// The same bytes as the library's own AES-256-CBC, for each length around
// the block size, with a fresh key and IV on every call (as each request
// has): nothing of one call's key, IV or chaining carries into the next, and
// a failed decryption leaves the next one whole.
std::vector<u8> LibraryEncrypt(const u8* key, const u8* iv, const u8* plain, int length) {
    // `out` allows length + 16 bytes because CBC padding adds 1 to 16; it is then cut to what
    // update and final wrote.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<u8> out(size_t(length) + 16);
    int n = 0, tail = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv);
    EVP_EncryptUpdate(ctx, out.data(), &n, plain, length);
    EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(size_t(n + tail));
    return out;
}

TEST_F(CryptoTest, MatchesTheLibraryWithAFreshKeyEachCall) {
    auto provider = os::OpenAesProvider();
    ASSERT_TRUE(provider);
    // The lengths sit around the 16-byte block: 0 and 15 encrypt to 16 bytes, 16 and 17 to 32, and
    // 100 to 112, which fits in `cipher`.
    for (u32 length : {0u, 1u, 15u, 16u, 17u, 40u, 48u, 100u}) {
        SCOPED_TRACE(length);
        u8 key[32], iv[16], plain[100];
        ASSERT_EQ(os::GenerateRandom(key, 32), os::STATUS_SUCCESS);
        ASSERT_EQ(os::GenerateRandom(iv, 16), os::STATUS_SUCCESS);
        ASSERT_EQ(os::GenerateRandom(plain, length), os::STATUS_SUCCESS);
        u8 cipher[128], back[128];
        u32 cipherLength = 0, backLength = 0;
        ASSERT_EQ(provider->Encrypt(key, 32, iv, 16, plain, length, cipher, sizeof cipher, &cipherLength),
                  os::STATUS_SUCCESS);
        EXPECT_EQ(std::vector<u8>(cipher, cipher + cipherLength), LibraryEncrypt(key, iv, plain, int(length)));

        u8 wrongKey[32];
        std::memcpy(wrongKey, key, 32);
        wrongKey[31] ^= 0x80;
        // The wrong-key result is ignored; only the next decryption with the right key has to
        // succeed.
        provider->Decrypt(wrongKey, 32, iv, 16, cipher, cipherLength, back, sizeof back, &backLength);
        ASSERT_EQ(provider->Decrypt(key, 32, iv, 16, cipher, cipherLength, back, sizeof back, &backLength),
                  os::STATUS_SUCCESS);
        EXPECT_EQ(backLength, length);
        EXPECT_EQ(0, std::memcmp(back, plain, length));
    }
}

TEST_F(CryptoTest, RefusesBadLengthsAndSmallBuffers) {
    auto provider = os::OpenAesProvider();
    u8 key[32] = {}, iv[16] = {}, plain[40] = {}, out[48];
    u32 length = 0;
    // A 16-byte key is refused; the provider takes only 32-byte keys.
    EXPECT_EQ(provider->Encrypt(key, 16, iv, 16, plain, 40, out, 48, &length), os::STATUS_INVALID_PARAMETER);
    // An 8-byte IV is refused; the IV must be 16 bytes.
    EXPECT_EQ(provider->Encrypt(key, 32, iv, 8, plain, 40, out, 48, &length), os::STATUS_INVALID_PARAMETER);
    // 40 bytes pad to 48, so a 47-byte output buffer is one byte short.
    EXPECT_EQ(provider->Encrypt(key, 32, iv, 16, plain, 40, out, 47, &length), os::STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(provider->Encrypt(key, 32, iv, 16, plain, 40, out, 48, &length), os::STATUS_SUCCESS);
    EXPECT_EQ(length, 48u);
    // Ciphertext must be a whole, non-zero number of 16-byte blocks; 47 and 0 are both refused.
    EXPECT_EQ(provider->Decrypt(key, 32, iv, 16, out, 47, plain, 48, &length), os::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(provider->Decrypt(key, 32, iv, 16, out, 0, plain, 48, &length), os::STATUS_INVALID_PARAMETER);
}

TEST_F(CryptoTest, MissingProviderAndFailingRandom) {
    os::SetProviderMissingForTesting(true);
    EXPECT_FALSE(os::OpenAesProvider());
    os::SetRandomFailsForTesting(true);
    u8 buffer[4];
    EXPECT_EQ(os::GenerateRandom(buffer, 4), os::STATUS_UNSUCCESSFUL);
}

// The child draws after fork and sends its bytes through the pipe; the parent's draw made at the
// same point must differ.
TEST_F(CryptoTest, RandomDrawsDifferAcrossCallsAndAcrossFork) {
    std::array<u8, 32> a{}, b{};
    ASSERT_EQ(os::GenerateRandom(a.data(), 32), os::STATUS_SUCCESS);
    ASSERT_EQ(os::GenerateRandom(b.data(), 32), os::STATUS_SUCCESS);
    EXPECT_NE(a, b);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::array<u8, 32> c{};
        os::GenerateRandom(c.data(), 32);
        ssize_t n = ::write(pipeFds[1], c.data(), 32);
        ::_exit(n == 32 ? 0 : 1);
    }
    std::array<u8, 32> parent{}, fromChild{};
    os::GenerateRandom(parent.data(), 32);
    ASSERT_EQ(::read(pipeFds[0], fromChild.data(), 32), 32);
    ::waitpid(child, nullptr, 0);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    EXPECT_NE(parent, fromChild);
}

// 10000 uniform bytes should hold about 10000/256 ≈ 39 zeros; 200 leaves room for chance while
// catching runs of unfilled bytes.
TEST_F(CryptoTest, LargeDrawsSpanSeveralPoolRefills) {
    std::vector<u8> big(10000, 0);
    ASSERT_EQ(os::GenerateRandom(big.data(), static_cast<u32>(big.size())), os::STATUS_SUCCESS);
    size_t zeros = 0;
    for (u8 byte : big) zeros += byte == 0;
    EXPECT_LT(zeros, 200u);  // about 39 expected
}

TEST_F(CryptoTest, SequenceRunsOnAcrossCalls) {
    // The sequence counts up by one from 0xFE and wraps, so `a` is FE FF 00 and the next call
    // carries on with 01 02.
    os::SetRandomSequenceForTesting(0xFE);
    u8 a[3], b[2];
    os::GenerateRandom(a, 3);
    os::GenerateRandom(b, 2);
    EXPECT_EQ(a[0], 0xFE);
    EXPECT_EQ(a[2], 0x00);
    EXPECT_EQ(b[0], 0x01);
    EXPECT_EQ(b[1], 0x02);
}

// All eight bytes filled with 0xAA must read 0 afterwards.
TEST_F(CryptoTest, SecureZeroClears) {
    u8 buffer[8];
    std::memset(buffer, 0xAA, 8);
    os::SecureZero(buffer, 8);
    for (u8 byte : buffer) EXPECT_EQ(byte, 0);
}

}  // namespace
