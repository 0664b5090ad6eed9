// The command table of q7215ctl. Each app/q7215ctl/cmd_*.cpp defines one or
// more commands and registers them with a static Registration object.
#pragma once

#include <string>
#include <vector>

namespace motavik::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBoard = 1;  // board or link failure
inline constexpr int kExitUsage = 2;  // usage or bad input

struct GlobalOptions {
  std::string port;  // --port PATH; empty: find the bridge by its description
};

struct Command {
  const char* name;
  const char* summary;
  const char* help;  // full help with an example
  int (*run)(const GlobalOptions& global, const std::vector<std::string>& args);
};

/// All registered commands, in registration order.
std::vector<const Command*>& Commands();
const Command* FindCommand(const std::string& name);

struct Registration {
  explicit Registration(const Command& c) { Commands().push_back(&c); }
};

}  // namespace motavik::cli
