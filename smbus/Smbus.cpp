#include "smbus/Smbus.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "common/Debugconsole.h"
#include "common/Rwconfig.h"
#include "driver/Readwrite.h"
#include "interpreter/Interpreter.h"
#include "os/Semaphore.h"

namespace {

// A plain pointer: an object left at the process's end is not destroyed
// then, when the definition store and the handle table it would use may be
// gone already (the order of static destructors across units is not fixed).
std::mutex gLock;
TSMBus* gInstance = nullptr;

// Holds the semaphore for one attempt.
class SemaphoreHold {
public:
    explicit SemaphoreHold(os::Handle semaphore)
        : semaphore_(semaphore),
          taken_(os::WaitForSingleObject(semaphore, TSMBus::SemaphoreWaitMs) == os::WAIT_OBJECT_0) {}
    ~SemaphoreHold() {
        if (taken_) os::ReleaseSemaphore(semaphore_, 1, nullptr);
    }
    SemaphoreHold(const SemaphoreHold&) = delete;
    SemaphoreHold& operator=(const SemaphoreHold&) = delete;
    bool Taken() const { return taken_; }

private:
    os::Handle semaphore_;
    bool taken_;
};

// What a start, wait or next-chunk status says.
enum class Outcome { Done, Retry, Failed };

// One transfer attempt: the scripts of one definition on one new
// interpreter, and the attempt's status value. One function per step.
class Attempt {
public:
    // The status starts at StatusOk: a ClearStatus that delivers no value
    // finds nothing to clear.
    explicit Attempt(const TSMBusCfg& cfg) : cfg_(cfg), status_(cfg.StatusOk) {}

    void Run(const UnicodeString& script) { interpreter_.Execute(script); }

    // Runs the script with `value` given to it by the placeholder rule.
    void Fill(const UnicodeString& script, i32 value) {
        const UnicodeString text = std::to_wstring(value);
        Run(TSMBus::HasPlaceholder(script) ? TSMBus::FillPlaceholder(script, text) : script + L" " + text);
    }

    // Evaluates a status script into the status; false when one of its
    // WAIT blocks ran out of passes.
    bool EvaluateStatus(const UnicodeString& script) {
        interpreter_.Evaluate(script, &status_);
        return !interpreter_.WaitTimedOut();
    }

    // Detect, InitSmBus and the base script, then the status check. What
    // the base script found is the definition's business: an I/O port, a
    // memory address or anything else its scripts use. On a failure
    // RestoreSmBus has run.
    bool Open(const UnicodeString& baseScript) {
        Run(cfg_.Detect);
        Run(cfg_.InitSmBus);
        Run(baseScript);
        if (!EvaluateStatus(cfg_.ClearStatus) || (status_ & 0xFF) != cfg_.StatusOk) {
            Run(cfg_.RestoreSmBus);
            return false;
        }
        return true;
    }

    void SetTarget(u8 address, u8 command, i32 count) {
        Fill(cfg_.SetAddress, address);
        Fill(cfg_.SetCommand, command);
        Fill(cfg_.SetCounter, count);
    }

    // Starts chunk 0 (start script and WaitBlockCmd) or waits for a later one
    // (BlockNextCmd), and judges the status.
    Outcome StartChunk(int chunk, const UnicodeString& startScript) {
        bool waited;
        if (chunk == 0) {
            Run(startScript);
            waited = EvaluateStatus(cfg_.WaitBlockCmd);
        } else {
            waited = EvaluateStatus(cfg_.BlockNextCmd);
        }
        if (!waited) return Outcome::Failed;
        if (cfg_.RetryCode != 0 && (status_ & 0xFF) == cfg_.RetryCode) return Outcome::Retry;
        if ((status_ & cfg_.SmBusError) != 0) return Outcome::Failed;
        return Outcome::Done;
    }

    // Starts a chunk, repeating it through RetryCmd while the status asks
    // for it; `resend` runs before each repeat (a write's bytes). True
    // when the chunk went through.
    template <class Resend>
    bool RunChunk(int chunk, const UnicodeString& startScript, Resend resend) {
        for (int retries = 0;; ++retries) {
            const Outcome outcome = StartChunk(chunk, startScript);
            if (outcome == Outcome::Done) return true;
            if (outcome == Outcome::Failed || retries == TSMBus::MaxRetries) return false;
            Run(cfg_.RetryCmd);
            resend();
        }
    }

    // The device's byte count, read into *count.
    void GetCounter(i32* count) { interpreter_.Evaluate(cfg_.GetCounter, count); }

    // The bytes of one chunk: BlockOffset, then up to BlockCount bytes with
    // BlockNextOffset between two bytes, ending after the transfer's last.
    void ReadChunkBytes(u8* buffer, i32& position, i32& left) {
        Run(cfg_.BlockOffset);
        for (int i = 0; i < cfg_.BlockCount; ++i) {
            EvaluateStatus(cfg_.BlockGetByte);
            buffer[position++] = static_cast<u8>(status_ & 0xFF);
            if (--left == 0) return;
            Run(cfg_.BlockNextOffset);
        }
    }

    void WriteChunkBytes(const u8* data, i32& position, i32& left) {
        Run(cfg_.BlockOffset);
        for (int i = 0; i < cfg_.BlockCount; ++i) {
            Fill(cfg_.BlockSetByte, data[position++]);
            if (--left == 0) return;
            Run(cfg_.BlockNextOffset);
        }
    }

    void Close() {
        Run(cfg_.ClearStatus);
        Run(cfg_.RestoreSmBus);
    }

    i32 Base() const { return interpreter_.Registers[0]; }

private:
    const TSMBusCfg& cfg_;
    TInterpreter interpreter_;
    i32 status_;
};

i32 ChunkCount(i32 count, u8 blockCount) { return count < 1 ? 0 : (count + blockCount - 1) / blockCount; }

// Whether a block of `count` bytes can be carried by the definition.
bool Carries(const TSMBusCfg& cfg, i32 count) {
    return count <= TSMBus::MaxBlockBytes && (count <= cfg.BlockCount || !cfg.BlockNextCmd.empty());
}

}  // namespace

// ---------------------------------------------------------------- object

TSMBus* TSMBus::Instance() {
    std::lock_guard<std::mutex> lock(gLock);
    if (!gInstance) gInstance = new TSMBus();
    return gInstance;
}

void TSMBus::Release() {
    std::lock_guard<std::mutex> lock(gLock);
    delete gInstance;
    gInstance = nullptr;
}

TSMBus::TSMBus() : Semaphore(os::CreateSemaphore(SemaphoreName, 1, 1)) {
    Config = TSMBusConfig::Instance();
    DetectSMBus();
    DetectDimmCfg();
}

TSMBus::~TSMBus() {
    TSMBusConfig::Release();
    os::CloseHandle(Semaphore);
}

// ---------------------------------------------------------------- detection

const TSMBusCfg* TSMBus::DetectIn(const TSMBusCfgMap& cfgs) const {
    TInterpreter interpreter;
    for (const auto& [name, cfg] : cfgs) {
        i32 value = -1;  // a Detect that delivers no value does not match
        if (interpreter.Evaluate(cfg.Detect, &value) && value == 0) return &cfg;
    }
    return nullptr;
}

void TSMBus::DetectSMBus() {
    if (TRwConfig* settings = ReadWrite->GetRwConfig()) settings->GetCfg()->SkipSMBusDetect = 0;
    SMBusCfg = DetectIn(Config->GetSMBusCfgs());
    if (SMBusCfg) DebugConsole->WriteStatus(L"Detect SMBus Name", SMBusCfg->Name, 14);
}

void TSMBus::DetectDimmCfg() {
    DimmCfg = DetectIn(Config->GetDimmCfgs());
    DimmCfgFound = DimmCfg != nullptr;
    if (DimmCfg) DebugConsole->WriteStatus(L"Detect DIMMCFG Name", DimmCfg->Name, 14);
}

const UnicodeString* TSMBus::BaseScript(int index) const {
    switch (index) {
    case 0: return &SMBusCfg->GetBase;
    case 1: return &SMBusCfg->GetBase2;
    case 2: return &SMBusCfg->GetBase3;
    case 3: return &SMBusCfg->GetBase4;
    default: return nullptr;
    }
}

// ---------------------------------------------------------------- placeholder

namespace {
bool IsPlaceholderAt(const UnicodeString& script, size_t i) {
    return script.compare(i, 3, L"[x]") == 0 || script.compare(i, 3, L"[X]") == 0;
}
}  // namespace

bool TSMBus::HasPlaceholder(const UnicodeString& script) {
    for (size_t i = 0; i + 3 <= script.size(); ++i) {
        if (IsPlaceholderAt(script, i)) return true;
    }
    return false;
}

UnicodeString TSMBus::FillPlaceholder(const UnicodeString& script, const UnicodeString& value) {
    UnicodeString out;
    size_t i = 0;
    while (i < script.size()) {
        if (i + 3 <= script.size() && IsPlaceholderAt(script, i)) {
            out += value;
            i += 3;
        } else {
            out += script[i++];
        }
    }
    return out;
}

// ---------------------------------------------------------------- transfers

bool TSMBus::ReadSmbusBlock(u8 address, u8* buffer, u8 command, i32* count, i32 capacity) {
    if (!SMBusCfg || SMBusCfg->BlockCount == 0 || !count || (!buffer && capacity > 0)) return false;
    for (int index = 0; index < 4; ++index) {
        const UnicodeString& base = *BaseScript(index);
        if (!base.empty() && TryReadSmbusBlock(address, buffer, command, count, std::max(capacity, 0), base))
            return true;
    }
    return false;
}

bool TSMBus::WriteSmbusBlock(u8 address, const u8* data, u8 command, i32 count) {
    if (!SMBusCfg || SMBusCfg->BlockCount == 0 || !Carries(*SMBusCfg, count) || (!data && count > 0)) return false;
    for (int index = 0; index < 4; ++index) {
        const UnicodeString& base = *BaseScript(index);
        if (!base.empty() && TryWriteSmbusBlock(address, data, command, count, base)) return true;
    }
    return false;
}

bool TSMBus::TryReadSmbusBlock(u8 address, u8* buffer, u8 command, i32* count, i32 capacity,
                               const UnicodeString& baseScript) {
    SemaphoreHold hold(Semaphore);
    if (!hold.Taken()) return false;
    const TSMBusCfg& cfg = *SMBusCfg;
    Attempt attempt(cfg);
    if (!attempt.Open(baseScript)) return false;
    attempt.SetTarget(static_cast<u8>(address | 1), command, *count);

    bool ok = true;
    i32 chunks = 1, position = 0, left = 0;
    for (i32 chunk = 0; ok && chunk < chunks; ++chunk) {
        if (!attempt.RunChunk(chunk, cfg.StartBlockReadCmd, [] {})) {
            if (chunk == 0) attempt.Run(cfg.ClearStatus);
            ok = false;
            break;
        }
        if (chunk == 0) {
            attempt.GetCounter(count);
            if (*count > capacity || !Carries(cfg, *count)) {
                attempt.Run(cfg.ClearStatus);
                ok = false;
                break;
            }
            if (*count < 1) break;
            chunks = ChunkCount(*count, cfg.BlockCount);
            left = *count;
        }
        attempt.ReadChunkBytes(buffer, position, left);
    }
    attempt.Close();
    return ok;
}

bool TSMBus::TryWriteSmbusBlock(u8 address, const u8* data, u8 command, i32 count,
                                const UnicodeString& baseScript) {
    SemaphoreHold hold(Semaphore);
    if (!hold.Taken()) return false;
    const TSMBusCfg& cfg = *SMBusCfg;
    Attempt attempt(cfg);
    if (!attempt.Open(baseScript)) return false;
    attempt.SetTarget(static_cast<u8>(address & 0xFE), command, count);

    bool ok = true;
    i32 position = 0, left = count;
    const i32 chunks = ChunkCount(count, cfg.BlockCount);
    for (i32 chunk = 0; ok && chunk < chunks; ++chunk) {
        const i32 chunkPosition = position, chunkLeft = left;
        attempt.WriteChunkBytes(data, position, left);
        ok = attempt.RunChunk(chunk, cfg.StartBlockWriteCmd, [&] {
            position = chunkPosition;
            left = chunkLeft;
            attempt.WriteChunkBytes(data, position, left);
        });
    }
    attempt.Close();
    return ok;
}

bool TSMBus::ProbeBase(int index, u32* base) {
    const UnicodeString* script = SMBusCfg ? BaseScript(index) : nullptr;
    if (!script || script->empty() || !base) return false;
    SemaphoreHold hold(Semaphore);
    if (!hold.Taken()) return false;
    Attempt attempt(*SMBusCfg);
    attempt.Run(SMBusCfg->Detect);
    attempt.Run(SMBusCfg->InitSmBus);
    attempt.Run(*script);
    *base = static_cast<u32>(attempt.Base());
    attempt.Run(SMBusCfg->RestoreSmBus);
    return true;
}
