// The device models this build knows, and the context their hooks get.
#include "sim/Device.h"

#include "sim/Internal.h"
#include "sim/LedController.h"
#include "sim/Nets.h"
#include "sim/PchPads.h"
#include "sim/Smbus.h"
#include "sim/State.h"
#include "sim/Strip.h"
#include "sim/SuperIo.h"
#include "sim/smbus/Models.h"
#include "sim/tables/FirmwareModel.h"

namespace sim {

namespace {

// Built on first call and never reordered; FindDeviceModel(kind) takes the position of a kind in
// Kinds() as an index into this vector, so the two vectors must stay in step entry for entry.
std::vector<DeviceModel*>& Models() {
    // One entry per model; the order is fixed.
    static std::vector<DeviceModel*> models = {&FirmwareModel(),     &SmbusBusModel(),   &SmbusPchModel(),
                                               &SmbusIchModel(),     &SmbusAmdModel(),   &SmbusRegisterFileModel(),
                                               &LedControllerModel(), &StripModel(),     &NetsModel(),
                                               &PchPadsModel(),      &SuperIoModel()};
    return models;
}

// The models' kinds in the same order: a model is looked up on every access
// it answers, by a scan that makes no calls.
std::vector<u16>& Kinds() {
    // Filled once, from Models() as it stands at the first call; after that only
    // RegisterDeviceModel adds to it.
    static std::vector<u16> kinds = [] {
        std::vector<u16> k;
        for (const DeviceModel* m : Models()) k.push_back(m->Kind());
        return k;
    }();
    return kinds;
}

}  // namespace

const std::vector<DeviceModel*>& AllDeviceModels() { return Models(); }

// The same pointer given twice is ignored, but a second model with an already known kind is added,
// and FindDeviceModel(kind) then keeps returning the earlier one.
void RegisterDeviceModel(DeviceModel* model) {
    auto& models = Models();
    for (DeviceModel* m : models)
        if (m == model) return;
    // Kinds() is called before the model is appended: if it were first built after the append, it
    // would already hold the new kind and this push would add it a second time, putting the two
    // vectors out of step.
    Kinds().push_back(model->Kind());
    models.push_back(model);
}

DeviceModel* FindDeviceModel(u16 kind) {
    // Kind 0 is DeviceKind::None, which no model answers.
    if (kind == 0) return nullptr;
    const std::vector<u16>& kinds = Kinds();
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] == kind) return Models()[i];
    return nullptr;
}

// Exact, case-sensitive match on Name(); the first model in list order wins.
DeviceModel* FindDeviceModel(const std::string& name) {
    for (DeviceModel* m : AllDeviceModels())
        if (name == m->Name()) return m;
    return nullptr;
}

// With IcpTargetFaultCodes, code 21 gives "verify" and code 99 gives "99".
std::string CodeName(const std::vector<NamedCode>& codes, u16 code) {
    for (const NamedCode& c : codes)
        if (c.code == code) return c.name;
    return std::to_string(code);
}

// Either form is accepted: "verify" and "21" both give 21, while "0x15" matches nothing because
// std::to_string writes decimal; code is left untouched on false.
bool CodeFromName(const std::vector<NamedCode>& codes, const std::string& text, u16& code) {
    for (const NamedCode& c : codes) {
        if (text == c.name || text == std::to_string(c.code)) {
            code = c.code;
            return true;
        }
    }
    return false;
}

// ---- DeviceContext ----

u64 DeviceContext::Now() const { return m_.Now(); }

void DeviceContext::Advance(u64 ns) { m_.Advance(ns); }

void DeviceContext::Trace(u8 event, u64 address, u64 value, u8 width, bool failed) {
    m_.TraceDevice(kind_, event, address, value, width, instance_, failed);
}

// Only the kind is passed, not the instance, so one rule serves every instance of the kind, and
// whichever instance asks first consumes it.
bool DeviceContext::Fault(u16 code, u64 address, u64* value) {
    return m_.TakeDeviceFault(kind_, code, address, value);
}

bool DeviceContext::ClaimPorts(u16 base, u16 length, u16 block, u8 width) {
    return m_.ClaimPorts(base, length, kind_, instance_, block, width);
}

// Only a port claim (not MMIO) at exactly this base that belongs to this kind and instance is
// released; a claim held by another device leaves the function returning false.
bool DeviceContext::ReleasePorts(u16 base) {
    Machine::Guard g(m_);
    for (const IoClaim& c : m_.Claims())
        if (!c.mmio && c.base == base && c.device == kind_ && c.instance == instance_) return m_.ReleaseClaim(false, base);
    return false;
}

u32 DeviceContext::ConfigRead(u8 bus, u8 dev, u8 fn, u16 offset, u8 width) const {
    Machine::Guard g(m_);
    return detail::ConfigRead(detail::FindPci(m_.Shared(), bus, dev, fn), offset, width);
}

SmbusBus DeviceContext::Smbus(u8 bus) const { return SmbusBus(m_, bus); }

// Qualified with sim:: so the call reaches the free function and not this member.
void DeviceContext::DriveNet(Net net, NetSide side, bool drive, u8 level) { sim::DriveNet(m_, net, side, drive, level); }

u8 DeviceContext::NetLevel(Net net) const { return sim::NetLevel(m_, net); }

}  // namespace sim
