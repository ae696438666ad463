// The device models this build knows.
#include "sim/Device.h"

#include "sim/Strip.h"
#include "sim/tables/FirmwareModel.h"

namespace sim {

namespace {

std::vector<DeviceModel*>& Models() {
    // One entry per model, e.g. `&SmbusPchModel()`; the order is fixed.
    static std::vector<DeviceModel*> models = {&FirmwareModel(), &StripModel()};
    return models;
}

}  // namespace

const std::vector<DeviceModel*>& AllDeviceModels() { return Models(); }

void RegisterDeviceModel(DeviceModel* model) {
    auto& models = Models();
    for (DeviceModel* m : models)
        if (m == model) return;
    models.push_back(model);
}

DeviceModel* FindDeviceModel(u16 kind) {
    if (kind == 0) return nullptr;
    for (DeviceModel* m : AllDeviceModels())
        if (m->Kind() == kind) return m;
    return nullptr;
}

DeviceModel* FindDeviceModel(const std::string& name) {
    for (DeviceModel* m : AllDeviceModels())
        if (name == m->Name()) return m;
    return nullptr;
}

}  // namespace sim
