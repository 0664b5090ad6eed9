#include "panel/panel_actions.h"

#include <array>

namespace motavik {
namespace {

/// Which part runs each button's action.
struct ActionRoute {
  Action action;
  // A plain function pointer: the lambdas below capture nothing, so they convert to it and the
  // table can be constexpr.
  AfterAction (*run)(PanelActions&);
};
constexpr auto kRoutes = std::to_array<ActionRoute>({
    {Action::kLoadDefault, [](PanelActions& a) { return a.files.LoadDefault(); }},
    {Action::kSaveSettings, [](PanelActions& a) { return a.files.Save(); }},
    {Action::kLoadSettings, [](PanelActions& a) { return a.files.Load(); }},
    {Action::kClear, [](PanelActions& a) { return a.board.Clear(); }},
    {Action::kUpdateIcToGui, [](PanelActions& a) { return a.board.UpdateIcToGuiButton(); }},
    {Action::kSingleCapture, [](PanelActions& a) { return a.board.SingleCapture(); }},
    {Action::kReadId, [](PanelActions& a) { return a.board.ReadId(); }},
    {Action::kTest, [](PanelActions& a) { return a.board.Test(); }},
    {Action::kUpdateGuiToIc, [](PanelActions& a) { return a.edits.UpdateGuiToIc(); }},
    {Action::kRun, [](PanelActions& a) { return a.edits.Run(); }},
    {Action::kSetShunt, [](PanelActions& a) { return a.edits.SetShunt(); }},
    {Action::kWriteNvm, [](PanelActions& a) { return a.nvm.WriteNvm(); }},
    {Action::kSetMaxSpeed, [](PanelActions& a) { return a.tuning.SetMaxSpeed(); }},
    {Action::kStartTuning, [](PanelActions& a) { return a.tuning.StartTuning(); }},
});

/// Every action a button can carry (kLoadDefault to the last, kStartTuning)
/// has exactly one route.
constexpr bool EveryActionRoutedOnce() {
  for (auto a = static_cast<int>(Action::kLoadDefault); a <= static_cast<int>(Action::kStartTuning); ++a) {
    int routes = 0;
    for (const ActionRoute& route : kRoutes)
      if (static_cast<int>(route.action) == a) ++routes;
    if (routes != 1) return false;
  }
  // The loop only sees actions inside the range, so the size is compared too: with 14 actions and
  // 14 routes it holds, while a 15th route for an action such as kNone would fail here.
  return kRoutes.size() == static_cast<std::size_t>(Action::kStartTuning) - static_cast<std::size_t>(Action::kLoadDefault) + 1;
}
static_assert(EveryActionRoutedOnce(), "a button's action without a part to run it, or with two");

}  // namespace

PanelActions::PanelActions(ControlSurface& surface, BoardLink& link, BoardState& state,
                           PanelValues& values, PageBinding& binding, StatusDisplay& display,
                           const PanelClock& clock, EditHistory& history, ReadbackAges& ages)
    : context_{surface, link, state, values, binding, display, clock, history, ages, {}} {}

std::optional<AfterAction> PanelActions::Dispatch(Action action) {
  for (const ActionRoute& route : kRoutes)
    if (route.action == action) return route.run(*this);
  return std::nullopt;
}

void PanelActions::ToggleWindow(int dialog) {
  if (context_.surface.IsWindowVisible(dialog))
    context_.surface.HideWindow(dialog);
  else
    context_.surface.ShowWindow(dialog);
}

}  // namespace motavik
