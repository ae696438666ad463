#pragma once
// What `boardsim` prints: the machine as JSON, and the same as text.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/Types.h"
#include "sim/Machine.h"

namespace boardsim {

// JSON that keeps its keys in the order they were put (the order a device
// model describes itself in).
using Json = nlohmann::ordered_json;

Json DescribeMachine(sim::Machine& m);
std::string MachineText(const Json& j);

Json TraceJson(const std::vector<sim::TraceEntry>& trace);
std::string TraceText(const std::vector<sim::TraceEntry>& trace);

Json FaultJson(const sim::Fault& f);
std::string FaultText(const sim::Fault& f);

// A device kind by model name or number; false when it is neither.
bool DeviceKindFromText(const std::string& text, u16& kind);

// Numbers on the command line: decimal or 0x hex, at most `max`.
bool ParseNumber(const std::string& text, u64 max, u64& out);
// A PCI function as BB:DD.F (hex).
bool ParseBdf(const std::string& text, u8& bus, u8& dev, u8& fn);
std::string Hex(u64 v, int digits = 0);

}  // namespace boardsim
