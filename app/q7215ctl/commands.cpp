#include "commands.h"

namespace motavik::cli {

std::span<const AddCommand> CommandTable() {
  static constexpr AddCommand kCommands[] = {
      AddList, AddId,  AddStatus, AddMonitor,  AddGet,  AddSet,      AddDump,       AddLoad,
      AddDiff, AddExport, AddTune, AddStep, AddNvmWrite, AddRead, AddWrite, AddSimulate, AddCompletion,
  };
  return kCommands;
}

}  // namespace motavik::cli
