#pragma once
// The device of the I/O driver: every request is checked strictly, then
// carried out on the simulated machine.
//
// IOCTL_RW_SECURE_REQUEST: input of exactly 104 bytes, IV length 16,
// ciphertext length 48, the key rebuilt from the key text and the
// envelope's key part, a valid padding, a 40-byte plaintext, a known inner
// code (not the plain board check), an output buffer that holds that code's
// whole record. IOCTL_RW_SET_NOCHKMB is the only plain request; a bare inner
// code is refused. On any failure the output buffer is left untouched and the
// thread's last error says why:
//   ERROR_INVALID_PARAMETER   wrong sizes or fields, a bad record value
//   ERROR_ACCESS_DENIED       the envelope does not decrypt (key or padding)
//   ERROR_INVALID_DATA        the plaintext is not 40 bytes
//   ERROR_INVALID_FUNCTION    an unknown, bare or enveloped plain code
//   ERROR_INSUFFICIENT_BUFFER the output buffer is too small for the record
//   ERROR_GEN_FAILURE         the machine refused the request
#include <memory>
#include <string>

#include "base/Types.h"
#include "os/Crypto.h"
#include "os/DeviceIo.h"

namespace sim {
class Machine;
}

namespace iodriver {

class KvrDevice : public os::DeviceObject {
public:
    KvrDevice(std::shared_ptr<sim::Machine> machine, std::string keyText);
    ~KvrDevice() override;

    bool Control(u32 code, const void* in, u32 inSize, void* out, u32 outSize,
                 u32* bytesReturned) override;

private:
    bool SecureRequest(const u8* envelope, u32 inSize, void* out, u32 outSize, u32* bytesReturned);
    bool BoardCheck(const void* in, u32 inSize, void* out, u32 outSize, u32* bytesReturned);
    // Carries out one inner request on its whole record (in and out); an
    // error code.
    u32 Execute(u32 code, u8* record);

    std::shared_ptr<sim::Machine> machine_;
    std::string keyText_;
    std::unique_ptr<os::AesProvider> aes_;
};

}  // namespace iodriver
