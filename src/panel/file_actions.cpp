#include "panel/file_actions.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "services/config_export.h"
#include "files/settings_file.h"
#include "files/whole_file.h"

namespace motavik {
namespace {

constexpr std::string_view kFileFilter = "RST Files(*.rst)|*.rst|All Files(*.*)|*.*||";
constexpr std::string_view kSaveExtension = "rst";
/// The proposed name starts so; the date and time follow.
constexpr std::string_view kSaveNamePrefix = "Q7215Demo_";
constexpr std::string_view kOpenExtension = "EC";
constexpr std::string_view kOpenInitialName = "*.rst";
constexpr std::string_view kExportFilter = "C Header(*.h)|*.h|JSON(*.json)|*.json||";

std::string CurrentFolder() {
  std::error_code ec;
  const std::filesystem::path current = std::filesystem::current_path(ec);
  return ec ? std::string() : current.string();
}

/// The folder that holds `path`; the process's current folder for a bare name.
std::string FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? CurrentFolder() : folder.string();
}

}  // namespace

using action_text::kPanelCaption;

FileActions::FileActions(ActionContext& context) : c_(context), folder_(CurrentFolder()) {}

AfterAction FileActions::LoadDefault() {
  const ImageSide before = ImageSide::OfImage(c_.state, c_.values);
  LoadDefaults(c_.state.config, c_.values.npp);
  c_.state.MarkUserWords();
  KeepChipRunBit(BulkSource::kLoadDefault, c_.state);
  c_.history.Record(std::string(step_name::kLoadDefault), before, ImageSide::OfImage(c_.state, c_.values));
  const WriteCheck check = c_.ShowAndSend();
  if (check.ok() && c_.ChipHoldsImage())
    c_.Done("Default settings loaded and sent to the chip");
  else if (!c_.BoardAccepted())
    c_.Done("Default settings loaded; they go to the chip once the board answers");
  else
    c_.Notify(PanelNotice::Of(NoticeKind::kActionFailed)
                  .What("Default settings loaded")
                  .Reason("not every register is on the chip; what is pending goes with the next tick")
                  .Check(check)
                  .NotSent(c_.NotOnChip(BoardState::kAllRegisters) & ~check.notHeld()));
  return AfterAction::kNothing;
}

AfterAction FileActions::Save() {
  const FileDialogRequest request{.startFolder = folder_,
                                  .filter = std::string(kFileFilter),
                                  .defaultExtension = std::string(kSaveExtension),
                                  .initialName = ProposedSaveName(),
                                  .confirmOverwrite = true};
  const std::optional<std::string> path = c_.surface.AskSaveFileName(request);
  if (!path) return AfterAction::kNothing;
  folder_ = FolderOf(*path);
  return SaveTo(*path);
}

AfterAction FileActions::SaveTo(const std::string& path) {
  const SettingsValues values{c_.state.config, c_.values.rShunt, c_.values.npp};
  const FileResult saved = SaveSettingsFile(path, values);
  if (!saved.ok) {
    c_.surface.ShowMessage(kMainWindow, "The settings could not be saved to \"" + path + "\": " + saved.error,
                           kPanelCaption);
    c_.Notify(PanelNotice::Of(NoticeKind::kSaveFailed).Path(path).Reason(saved.error));
    return AfterAction::kNothing;
  }
  lastFile_ = values;
  c_.Notify(PanelNotice::Of(NoticeKind::kSaved).Path(path));
  return AfterAction::kNothing;
}

AfterAction FileActions::ExportForFirmware() {
  const FileDialogRequest request{.startFolder = folder_,
                                  .filter = std::string(kExportFilter),
                                  .defaultExtension = "h",
                                  .initialName = "q7215_config",
                                  .confirmOverwrite = true};
  const std::optional<std::string> path = c_.surface.AskSaveFileName(request);
  if (!path) return AfterAction::kNothing;
  const bool json = std::filesystem::path(*path).extension() == ".json";
  const std::string what = json ? "JSON" : "C header";
  const std::string text = json ? services::ConfigJsonText(c_.state.config, c_.values.rShunt, c_.values.npp)
                                : services::ConfigCHeader(c_.state.config, c_.values.rShunt, c_.values.npp);
  const FileResult saved = SaveTextFile(*path, text);
  if (!saved.ok) {
    c_.surface.ShowMessage(kMainWindow, "The configuration could not be exported to \"" + *path + "\": " +
                                            saved.error, kPanelCaption);
    c_.NotDone("Export for Firmware to " + *path, saved.error);
    return AfterAction::kNothing;
  }
  c_.Done("Exported for firmware (" + what + ") to " + *path);
  return AfterAction::kNothing;
}

// "Q7215Demo_2026-12-17_1430": a name that says when it was saved, with no
// character a file name should not hold; the dialog adds the extension.
std::string FileActions::ProposedSaveName() const {
  const std::tm local = LocalTime(c_.clock.wall());
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H%M", &local);
  return std::string(kSaveNamePrefix) + stamp;
}

AfterAction FileActions::Load() {
  const FileDialogRequest request{.startFolder = folder_,
                                  .filter = std::string(kFileFilter),
                                  .defaultExtension = std::string(kOpenExtension),
                                  .initialName = std::string(kOpenInitialName)};
  const std::optional<std::string> path = c_.surface.AskOpenFileName(request);
  if (!path) return AfterAction::kNothing;
  return LoadFrom(*path);
}

AfterAction FileActions::LoadFrom(const std::string& path) {
  folder_ = FolderOf(path);

  SettingsValues values{c_.state.config, c_.values.rShunt, c_.values.npp};
  SettingsParseResult parse;
  const FileResult loaded = LoadSettingsFile(path, values, &parse);
  if (!loaded.ok) {
    c_.surface.ShowMessage(kMainWindow,
                           "The settings file \"" + path + "\" could not be read: " + loaded.error +
                               ". Nothing was changed.",
                           kPanelCaption);
    c_.Notify(PanelNotice::Of(NoticeKind::kLoadFailed).Path(path).Reason(loaded.error));
    return AfterAction::kNothing;
  }
  // Only the registers the file gave are the user's: the others keep their
  // words and where they came from. A file saved while the motor ran holds
  // the run bit set: loading it must not start a stopped motor, so the run
  // bit stays the chip's (every other bit of Reg27 is the file's).
  const ImageSide before = ImageSide::OfImage(c_.state, c_.values);
  const std::int32_t chipReg27 = ChipReg27(c_.state);
  for (int n = 0; n < kRegisterCount; ++n)
    if ((parse.registersTaken >> n) & 1u) c_.state.config[n] = values.config[n];
  c_.state.MarkUserWords(parse.registersTaken);
  KeepChipRunBit(BulkSource::kLoad, c_.state, chipReg27);
  c_.values.rShunt = values.rShunt;
  c_.values.npp = values.npp;
  c_.history.Record(std::string(step_name::kLoad), before, ImageSide::OfImage(c_.state, c_.values));
  lastFile_ = SettingsValues{c_.state.config, c_.values.rShunt, c_.values.npp};
  const WriteCheck check = c_.ShowAndSend();

  // Only a missing value is worth a word: a file without its part-number line
  // still loads completely.
  const int taken = parse.valuesTaken + (parse.partNumberMatched ? 1 : 0);
  const bool complete = parse.valuesTaken >= kSettingsValueCount - 1;
  if (!complete)
    c_.surface.ShowMessage(kMainWindow, PartialFileMessage(path, taken, parse.registersTaken), kPanelCaption);
  // "Loaded" says the chip holds the file's registers: a word it did not
  // take, one not confirmed and one not sent yet are named.
  c_.Notify(PanelNotice::Of(NoticeKind::kLoaded)
                .Values(complete ? kSettingsValueCount : taken, kSettingsValueCount)
                .Path(path)
                .Registers(parse.registersTaken)
                .Check(check)
                .NotSent(c_.NotOnChip(parse.registersTaken) & ~check.notHeld()));
  return AfterAction::kNothing;
}

std::string PartialFileMessage(const std::string& path, int linesTaken, std::uint32_t registersGiven) {
  std::string text = "Only " + std::to_string(linesTaken) + " of the " + std::to_string(kSettingsValueCount) +
                     " values were read from \"" + path + "\"";
  if (registersGiven == 0) return text + "; it gave no register, so nothing was written.";
  return text + "; it gave " + RegisterList(registersGiven) +
         ": only those are written to the chip, the others keep their previous values.";
}

}  // namespace motavik
