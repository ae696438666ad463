#pragma once
// What `boardsim` prints: the machine as JSON, and the same as text.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/Types.h"
#include "sim/Machine.h"

namespace boardsim {

nlohmann::json DescribeMachine(sim::Machine& m);
std::string MachineText(const nlohmann::json& j);

nlohmann::json TraceJson(const std::vector<sim::TraceEntry>& trace);
std::string TraceText(const std::vector<sim::TraceEntry>& trace);

nlohmann::json FaultJson(const sim::Fault& f);
std::string FaultText(const sim::Fault& f);

// Numbers on the command line: decimal or 0x hex, at most `max`.
bool ParseNumber(const std::string& text, u64 max, u64& out);
// A PCI function as BB:DD.F (hex).
bool ParseBdf(const std::string& text, u8& bus, u8& dev, u8& fn);
std::string Hex(u64 v, int digits = 0);

}  // namespace boardsim
