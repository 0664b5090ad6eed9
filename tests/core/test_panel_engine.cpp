// The panel engine's start-up, polling cycle, data exchange, page binding,
// status panel and link handling, against the simulated board.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/field_catalogue.h"
#include "kit/engine_rig.h"

namespace motavik::testing {
namespace {

// Short name for a catalogue look-up. In these tests Update takes one register word and returns it
// with the field's bits replaced, while Get and Set work on the whole register image.
const Field& F(std::string_view name) { return FieldByName(name); }

// ---- Start-up and the first exchange ------------------------------------------

TEST_F(PanelEngineTest, StartUpReadsTheChipAndThePagesShowItsCodes) {
  // Both registers are set before Initialise, which is what reads them. The inner Update places
  // SGL in an empty word and the outer one adds SG without disturbing it.
  board.SetRegister(21, F("SG").Update(F("SGL").Update(0, 9), 3));  // SGL 9, SG 3
  board.SetRegister(28, 0x200);                                    // WD masked
  engine.Initialise();

  EXPECT_EQ(F("SGL").Get(config()), 9u);
  EXPECT_EQ(surface.SelectedIndex(F("SGL").control), 9);
  EXPECT_EQ(surface.SelectedIndex(F("SG").control), 3);
  // Not set by this test, so 38 is the code the simulated board starts with. The tuning page shows
  // the same PW code in a list of its own, and both must follow the chip.
  EXPECT_EQ(surface.SelectedIndex(F("PW").control), 38);
  EXPECT_EQ(surface.SelectedIndex(bound::kTuningPwmPeriod), 38);
  EXPECT_TRUE(surface.IsChecked(F("MASK_WD").control));
  EXPECT_FALSE(surface.IsChecked(F("MASK_VO").control));
  EXPECT_EQ(surface.SelectedIndex(PolePairField::control), 3);  // 4 pole pairs
  // The display of register n is control 1080 + n, so register 21 is shown at 1101 and register 0
  // at 1080 itself.
  EXPECT_EQ(surface.Text(RegDisplay(1080 + 21)), "0x 126");    // (9 << 5) | (3 << 1)
  EXPECT_EQ(surface.Text(RegDisplay(1080)), "0x 04C");
  EXPECT_EQ(surface.Text(Main(1040)), "9600");
  EXPECT_EQ(surface.Text(Acquisition(1111)), "010");
  EXPECT_EQ(surface.Text(Acquisition(1159)), "010");
  EXPECT_EQ(surface.Text(Main(1072)), "OKAY!");
  EXPECT_EQ(surface.Text(Main(1160)), "RUN");
  EXPECT_EQ(surface.Text(Main(1078)), "Motor Stopped!");
  EXPECT_FALSE(surface.Entries(F("SG").control).empty());  // the lists were filled
  // The full read ends with the pages and displays; nothing is sent yet.
  for (const SentFrame& f : FramesOf(events)) EXPECT_NE(f.command, FrameCommand::kWriteLive) << f;
}

// The first exchange after start-up is swallowed, not merely delayed: SG stays at 5 and no frame
// is sent, though the page already shows 9. The choice stays in the page, so the second exchange
// finds it.
TEST_F(PanelEngineTest, TheFirstExchangeDoesNothingAndLaterOnesTakeThePages) {
  engine.Initialise();
  surface.SelectIndex(F("SG").control, 9);
  events.clear();

  engine.DataExchange();  // the framework's exchange during window creation
  EXPECT_EQ(F("SG").Get(config()), 5u);
  EXPECT_TRUE(FramesOf(events).empty());

  engine.DataExchange();
  EXPECT_EQ(F("SG").Get(config()), 9u);
  // 0x1E covers bits 1 to 4, where SG lies; code 9 appears there as 9 << 1 = 0x12.
  EXPECT_EQ(board.Register(21) & 0x1E, 9u << 1);
}

// ---- Ticks and edits -------------------------------------------------------------

TEST_F(PanelEngineTest, AnEditReachesTheBoardAsOneWriteLiveFrameInTheSameEvent) {
  // The exact frame lists compared here and in later tests rely on Settle leaving the event log
  // empty.
  Settle();
  surface.SelectIndex(F("SG").control, 9);
  engine.OnSelectionChange(F("SG").control);

  // The board already holds the new word at this point, so Update changes nothing if the write was
  // right. SGL 5 gives 5 << 5 = 0xA0 and SG 9 gives 9 << 1 = 0x12, together the 0x0B2 displayed
  // below.
  const std::int32_t reg21 = F("SG").Update(static_cast<std::int32_t>(board.Register(21)), 9);
  EXPECT_EQ(FramesOf(events), (std::vector<SentFrame>{{FrameCommand::kWriteLive, 21,
                                                       static_cast<std::uint32_t>(reg21)}}));
  EXPECT_EQ(recorder.pauses(), std::vector<int>{1});
  EXPECT_EQ(F("SG").Get(config()), 9u);
  EXPECT_EQ(surface.Text(RegDisplay(1080 + 21)), "0x 0B2");
}

TEST_F(PanelEngineTest, AnIdleTickPollsChecksTheLinkAndRedrawsNothing) {
  Settle();
  engine.PollingCycle();

  // The order is part of the check: command 6, the three status reads, then address 255, whose
  // read tests the link. No write appears because the pages still agree with the image.
  EXPECT_EQ(FramesOf(events),
            (std::vector<SentFrame>{Command(6), Read(40), Read(43), Read(41), Read(255)}));
  EXPECT_EQ(recorder.pauses(), std::vector<int>{1});
  // Only the link fields and the frame echoes are written, as every transfer does.
  const std::set<ControlId> linkTexts = {Main(1072), Main(1077), RegDisplay(1111), RegDisplay(1113)};
  // Says which texts may be written, not that they must be. A text outside the set means that a
  // display was redrawn although its inputs had not changed.
  for (const auto& [id, count] : surface.TextWriteCounts())
    EXPECT_TRUE(linkTexts.count(id)) << "text of " << id.dialog << "/" << id.control << " written";
}

// Lists that wait for the next pass, and lists that ask for one at once.
struct SelectionCase {
  // Becomes the test's name suffix, so it has to be unique in the table and made of letters,
  // digits or underscores.
  const char* name;
  ControlId list;
  // Must differ from what the settled panel shows, or no change could be seen. For the pole pairs,
  // index 1 means 2 pairs against the 4 in use.
  int index;
  bool takenAtOnce;
};

class SelectionDispatch : public PanelEngineTest,
                          public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionDispatch, TakesTheChangeAtOnceOrAtTheNextTick) {
  const SelectionCase& c = GetParam();
  Settle();
  const Config before = config();
  // The pole pair number is kept apart from the register image, so both are compared; with the
  // image alone the PolePairs case would show no change.
  const std::int32_t nppBefore = engine.npp();
  surface.SelectIndex(c.list, c.index);
  engine.OnSelectionChange(c.list);
  const bool changedAtOnce = config() != before || engine.npp() != nppBefore;
  EXPECT_EQ(changedAtOnce, c.takenAtOnce);
  engine.PollingCycle();
  // Still compared with the state before the choice. For a list taken at once this shows that the
  // tick does not undo the change, for the others that the tick picks it up.
  EXPECT_TRUE(config() != before || engine.npp() != nppBefore) << "the next tick takes it";
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SelectionDispatch,
    ::testing::Values(SelectionCase{"BridgePwmPage", {kBridgePwm, 1078}, 7, true},
                      SelectionCase{"DiagnosticPage", {kDiagnostic, 1156}, 3, true},
                      SelectionCase{"PolePairs", PolePairField::control, 1, true},
                      SelectionCase{"MotorControlPage", {kMotorControl, 1154}, 3, true},
                      SelectionCase{"DemandInput", Main(1161), 100, false},
                      SelectionCase{"ReadbackSelect", Main(1133), 2, false},
                      SelectionCase{"SenseAmpGain", bound::kSenseAmpGain, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An index of -1 means nothing is selected. It must not be stored as a code, nor turned into -1 +
// 1 = 0 pole pairs.
TEST_F(PanelEngineTest, WithNothingSelectedAListLeavesItsValueAlone) {
  Settle();
  const Config before = config();
  surface.SelectIndex(F("SG").control, -1);
  surface.SelectIndex(F("DI").control, -1);
  surface.SelectIndex(PolePairField::control, -1);
  engine.PollingCycle();
  EXPECT_EQ(config(), before);
  EXPECT_EQ(engine.npp(), 4);
}

// ---- The drop-down guard ----------------------------------------------------------

class DropDownGuard : public PanelEngineTest, public ::testing::WithParamInterface<ControlId> {};

// One open list holds back all the changes made here, not just its own: PW and the pole pairs are
// altered in each case, whichever list is open. Both ways in are tried, the selection event and
// the tick.
TEST_P(DropDownGuard, AnOpenListFreezesImagePolePairsAndLabelsUntilItCloses) {
  Settle();
  const Config before = config();
  const std::string periodLabel = surface.Text({kBridgePwm, 1084});
  surface.SetDroppedDown(GetParam(), true);
  surface.SelectIndex(F("PW").control, 0);
  surface.SelectIndex(PolePairField::control, 0);

  engine.OnSelectionChange(F("PW").control);
  engine.PollingCycle();
  EXPECT_EQ(config(), before);
  EXPECT_EQ(engine.npp(), 4);
  EXPECT_EQ(surface.Text({kBridgePwm, 1084}), periodLabel);

  // The choices stayed in the controls while the list was open, so one tick takes both. Index 0
  // means one pole pair, and PW code 0 gives 20.10 us, the first figure of that list's first
  // entry.
  surface.SetDroppedDown(GetParam(), false);
  engine.PollingCycle();
  EXPECT_EQ(F("PW").Get(config()), 0u);
  EXPECT_EQ(engine.npp(), 1);
  EXPECT_EQ(surface.Text({kBridgePwm, 1084}), "20.10 us");
}

INSTANTIATE_TEST_SUITE_P(BoundLists, DropDownGuard,
                         ::testing::Values(ControlId{kBridgePwm, 1086}, ControlId{kSystem, 1166},
                                           Main(1161), Main(1133), PolePairField::control,
                                           bound::kSenseAmpGain));

// The counterpart of the guard test: with a tuning list open, an SG change is still taken in the
// selection event.
TEST_F(PanelEngineTest, TheTuningListsAreNotGuarded) {
  Settle();
  surface.SetDroppedDown(Tuning(1166), true);
  surface.SelectIndex(F("SG").control, 9);
  engine.OnSelectionChange(F("SG").control);
  EXPECT_EQ(F("SG").Get(config()), 9u);
}

// ---- Derived labels -----------------------------------------------------------------

TEST_F(PanelEngineTest, DerivedLabelsOfTheDefaultRegisters) {
  Settle();
  engine.OnClick(Main(1154));  // Load Default: labels follow at the next pass
  engine.DataExchange();
  // The two frequency labels are multiples of the resolution step, here 0.1 Hz: 0.1 x 8 x 7 = 5.6
  // Hz for the lower one and 0.1 x 1023 = 102.3 Hz for the upper.
  EXPECT_EQ(surface.Text({kSpeedControl, 1163}), "5.6 Hz");
  EXPECT_EQ(surface.Text({kSpeedControl, 1164}), "102.3 Hz");
  // Speed is frequency x 60 / pole pairs. With 4 pairs, 5.6 x 60 / 4 = 84 rpm and 102.3 x 60 / 4 =
  // 1534.5 rpm, so these labels also depend on the pole pair list.
  EXPECT_EQ(surface.Text({kSpeedControl, 1165}), "84 rpm");
  EXPECT_EQ(surface.Text({kSpeedControl, 1166}), "1534.5 rpm");
  // PW code 38 in steps of 0.80 us from 20.10 us: 20.10 + 38 x 0.80 = 50.50 us.
  EXPECT_EQ(surface.Text({kBridgePwm, 1084}), "50.50 us");
}

TEST_F(PanelEngineTest, ResolutionCodesFiveToSevenAllStepBy3Point2) {
  Settle();
  // Code 5 moves the label to the 3.2 Hz step, and codes 6 and 7 must then leave it there instead
  // of stepping further.
  for (int sr : {5, 6, 7}) {
    surface.SelectIndex(F("SR").control, sr);
    engine.OnSelectionChange(F("SR").control);
    EXPECT_EQ(surface.Text({kSpeedControl, 1163}), "179.2 Hz") << "SR " << sr;  // 3.2 x 8 x SL 7
  }
}

// ---- Sense amplifier gain: a second view of MIT ----------------------------------------

TEST_F(PanelEngineTest, SenseAmpGainFollowsMitAndTheUsersChoiceReachesMit) {
  Settle();
  EXPECT_EQ(surface.SelectedIndex(bound::kSenseAmpGain), 0);

  // The gain list's index is the MIT code, but its selection event does not take it. Until the
  // tick, the list shows 2 while the image still holds 0.
  surface.SelectIndex(bound::kSenseAmpGain, 2);
  engine.OnSelectionChange(bound::kSenseAmpGain);  // waits for the tick
  EXPECT_EQ(F("MIT").Get(config()), 0u);
  engine.PollingCycle();
  EXPECT_EQ(F("MIT").Get(config()), 2u);
  EXPECT_EQ(surface.SelectedIndex(F("MIT").control), 2);  // the Bridge PWM page agrees
  // MIT occupies bits 8 and 9 of register 7, so the choice has reached the board as well as the
  // other page.
  EXPECT_EQ((board.Register(7) >> 8) & 3, 2u);

  engine.PollingCycle();  // no further change: the choice is not taken twice
  EXPECT_EQ(F("MIT").Get(config()), 2u);
}

// Both controls of MIT differ from the image when the pass runs. The Bridge PWM list is taken, and
// the gain list is set back to match it.
TEST_F(PanelEngineTest, ABridgePwmChangeOfMitWinsOverTheSenseAmpGainInTheSamePass) {
  Settle();
  surface.SelectIndex(bound::kSenseAmpGain, 3);
  surface.SelectIndex(F("MIT").control, 1);
  engine.OnSelectionChange(F("MIT").control);
  EXPECT_EQ(F("MIT").Get(config()), 1u);
  EXPECT_EQ(surface.SelectedIndex(bound::kSenseAmpGain), 1);
  // If the gain list had kept its 3, this tick would take it as a new choice and overwrite MIT.
  // Setting it back to 1 is what prevents that.
  engine.PollingCycle();
  EXPECT_EQ(F("MIT").Get(config()), 1u);
}

// ---- Reset latch ---------------------------------------------------------------------------

TEST_F(PanelEngineTest, AResetReportIsLatchedAndTheChipReread) {
  // Start is used in place of Settle so that the board's reset report is still pending when the
  // tick under test runs.
  Start();  // the board reports its power-on reset (POR, bit 14 of address 43)
  ASSERT_TRUE(words()[slot::kStatus43] & kResetReportBit);
  events.clear();
  recorder.Clear();
  engine.PollingCycle();

  ASSERT_FALSE(events.empty());
  // The long pause comes before any frame, and the first frame after it reads address 29, ahead of
  // the first Clear.
  EXPECT_EQ(events.front(), sim::PortEvent::Pause(500));
  EXPECT_EQ(FramesOf(events).front(), (SentFrame{FrameCommand::kReadLive, 29, 0}));
  const std::vector<std::uint32_t> commands = CommandsOf(events);
  EXPECT_EQ(commands, (std::vector<std::uint32_t>{5, 5, 1, 6}));  // Clear twice, full read, poll
  EXPECT_EQ(engine.board().statusLatched, 0);
  // Two copies of status word 43 are kept. The live one follows the board and loses the reset bit
  // after the Clear, while the latched one keeps it so that the flag can still be shown in red.
  EXPECT_TRUE(words()[slot::kLatched43] & kResetReportBit) << "the reported status is kept";
  EXPECT_EQ(words()[slot::kStatus43] & kResetReportBit, 0) << "and the board's report cleared";
  EXPECT_EQ(engine.ControlColour(Main(1112)), colour::kRed);  // POR shown through the latch

  engine.OnClick(Main(1155));  // a Clear outside a latch drops the latched copies
  EXPECT_EQ(words()[slot::kLatched43], 0);
  EXPECT_EQ(engine.ControlColour(Main(1112)), colour::kGreen);
}

// ---- Colours ---------------------------------------------------------------------------------

struct ColourCase {
  const char* name;
  // The rows fill these members by position, so their order is part of the table.
  // "LimitingLatched", for instance, sets latched43 to 0x0800 and cm to 2 and leaves the others at
  // zero.
  std::int32_t status40, latched43, diagnostic, latched41;
  std::int32_t reg28, cm, run;
  ControlId control;
  // An empty optional means that the engine names no colour for the control, which differs from
  // naming black.
  std::optional<Rgb> expected;
};

class StatusColours : public PanelEngineTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(StatusColours, FollowWordsMasksModeAndRunBit) {
  const ColourCase& c = GetParam();
  Settle();  // a board accepted, its words and registers read
  // The words are set directly and no tick follows, because a tick would read them from the board
  // again and overwrite the row's values.
  words()[slot::kStatus40] = c.status40;
  words()[slot::kLatched43] = c.latched43;
  words()[slot::kDiagnostic] = c.diagnostic;
  words()[slot::kLatched41] = c.latched41;
  config()[28] = c.reg28;
  F("CM").Set(config(), c.cm);
  F("RUN").Set(config(), c.run);
  EXPECT_EQ(engine.ControlColour(c.control), c.expected);
}

constexpr std::optional<Rgb> kRed = colour::kRed, kGreen = colour::kGreen, kGrey = colour::kGrey,
                             kBlack = colour::kBlack, kDefault = std::nullopt;

// A set mask bit gives grey whether or not the flag is reported. The mask 0x3FE covers bits 1 to
// 9, so the flags at bit 12 (0x1000) and bit 15 (0x8000) stay red under it, as does a bit of the
// diagnostic word. Limiting is red from the live or the latched word; when quiet it is green with
// CM 2 and grey with CM 1.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusColours,
    ::testing::Values(
        ColourCase{"WdReported", 0x0200, 0, 0, 0, 0, 0, 0, Main(1115), kRed},
        ColourCase{"WdMasked", 0x0200, 0, 0, 0, 0x200, 0, 0, Main(1115), kGrey},
        ColourCase{"MaskedEvenWhenQuiet", 0, 0, 0, 0, 0x002, 0, 0, Main(1123), kGrey},
        ColourCase{"VoQuiet", 0x0200, 0, 0, 0, 0, 0, 0, Main(1123), kGreen},
        ColourCase{"FfCannotBeMasked", 0x8000, 0, 0, 0, 0x3FE, 0, 0, Main(1111), kRed},
        ColourCase{"VpuCannotBeMasked", 0x1000, 0, 0, 0, 0x3FE, 0, 0, Main(1114), kRed},
        ColourCase{"PorFromLatch", 0, 0x4000, 0, 0, 0, 0, 0, Main(1112), kRed},
        ColourCase{"OsrReported", 0, 0, 0x0400, 0, 0, 0, 0, Main(1137), kRed},
        ColourCase{"BlFromLatch", 0, 0, 0, 0x0008, 0, 0, 0, Main(1153), kRed},
        ColourCase{"ClQuiet", 0, 0, 0x0400, 0, 0, 0, 0, Main(1145), kGreen},
        ColourCase{"DiagnosticNotMaskable", 0, 0, 0x0002, 0, 0x3FE, 0, 0, Main(1145), kRed},
        ColourCase{"MotorRunning", 0, 0, 0, 0, 0, 0, 1, Main(1078), kGreen},
        ColourCase{"MotorStopped", 0, 0, 0, 0, 0, 0, 0, Main(1078), kRed},
        ColourCase{"LimitingReported", 0x0800, 0, 0, 0, 0, 0, 0, Main(1079), kRed},
        ColourCase{"LimitingLatched", 0, 0x0800, 0, 0, 0, 2, 0, Main(1079), kRed},
        ColourCase{"CurrentModeQuiet", 0, 0, 0, 0, 0, 2, 0, Main(1079), kGreen},
        ColourCase{"OtherModeQuiet", 0, 0, 0, 0, 0, 1, 0, Main(1079), kGrey},
        ColourCase{"DemandList", 0, 0, 0, 0, 0, 0, 0, Main(1161), kBlack},
        ColourCase{"ReadbackSelectList", 0, 0, 0, 0, 0, 0, 0, Main(1133), kBlack},
        ColourCase{"ReadbackValue", 0, 0, 0, 0, 0, 0, 0, Main(1110), kDefault},
        ColourCase{"OtherWindow", 0x8000, 0, 0, 0, 0, 0, 0, RegDisplay(1111), kDefault}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelEngineTest, CheckingAMaskBoxGreysItsFlagAndSendsReg28) {
  Settle();
  // Set on the board, not in the engine's words, so the flag has to arrive through a tick before
  // it turns red.
  board.SetStatusBits(40, 0x0200);
  engine.PollingCycle();
  EXPECT_EQ(engine.ControlColour(Main(1115)), colour::kRed);
  events.clear();

  surface.SetChecked(Main(1124), true);
  engine.OnCheckBoxClick(Main(1124));
  // The mask bit for WD has the same position as its status bit, 0x200. The click sends the
  // register in the same event, without waiting for a tick, and the flag's text stays as it was.
  EXPECT_EQ(config()[28] & 0x200, 0x200);
  EXPECT_EQ(FramesOf(events), (std::vector<SentFrame>{{FrameCommand::kWriteLive, 28, 0x200}}));
  EXPECT_EQ(engine.ControlColour(Main(1115)), colour::kGrey);
  EXPECT_EQ(surface.Text(Main(1115)), "WD");
}

TEST_F(PanelEngineTest, RefreshRedrawsOnlyWhatItsInputsChanged) {
  Settle();
  // Nothing has changed since Settle, so even an explicit refresh must write no text.
  engine.RefreshDisplays();
  EXPECT_TRUE(surface.TextWriteCounts().empty());

  words()[slot::kStatus40] = 0x0200;  // a board word: flags and readback values
  engine.RefreshDisplays();
  EXPECT_EQ(surface.TextWrites(Main(1115)), 1);
  EXPECT_EQ(surface.TextWrites(Main(1110)), 1);
  EXPECT_EQ(surface.TextWrites(Acquisition(1146)), 1);
  // A zero count matters as much as the ones above it: this text does not depend on the board
  // words, so redrawing it would be wasted work.
  EXPECT_EQ(surface.TextWrites(Acquisition(1111)), 0);

  // The counts add up over refreshes, so they are cleared to look at the second change alone.
  surface.ResetTextWrites();
  config()[31] = 1;  // the spare slot counts too; readback values stay
  engine.RefreshDisplays();
  EXPECT_EQ(surface.TextWrites(RegDisplay(1080)), 1);
  EXPECT_EQ(surface.TextWrites(Acquisition(1112)), 1);
  EXPECT_EQ(surface.TextWrites(Main(1110)), 0);
}

// ---- Buttons -----------------------------------------------------------------------------------

TEST_F(PanelEngineTest, EachWindowButtonShowsThenHidesItsWindow) {
  constexpr std::pair<int, int> kButtons[] = {
      {1069, kBridgePwm}, {1070, kSpeedControl},    {1071, kMotorCommutation},
      {1074, kMotorControl}, {1075, kSystem},       {1076, kDiagnostic},
      {1073, kRegisterDisplay}, {1162, kDataAcquisition}, {1166, kAutomaticTuning}};
  Start();
  for (const auto& [button, window] : kButtons) {
    // Checked before the first click, because a window that was already open would make the toggle
    // run the wrong way round.
    EXPECT_FALSE(surface.IsWindowVisible(window)) << button;
    engine.OnClick(Main(button));
    EXPECT_TRUE(surface.IsWindowVisible(window)) << button;
    engine.OnClick(Main(button));
    EXPECT_FALSE(surface.IsWindowVisible(window)) << button;
  }
}

TEST_F(PanelEngineTest, RunTogglesTheRunBitOnlyAndTheNextPassSendsIt) {
  // Three clicks take the bit from 0 to 1, back to 0 and to 1 again. The clicks change the image
  // only: no frame is sent and the caption still says RUN until the exchange below.
  Settle();
  engine.OnClick(Main(1160));
  engine.OnClick(Main(1160));
  EXPECT_EQ(F("RUN").Get(config()), 0u);
  engine.OnClick(Main(1160));
  EXPECT_EQ(F("RUN").Get(config()), 1u);
  EXPECT_TRUE(FramesOf(events).empty());
  EXPECT_EQ(surface.Text(Main(1160)), "RUN");

  engine.DataExchange();
  EXPECT_EQ(surface.Text(Main(1160)), "STOP");
  EXPECT_EQ(surface.Text(Main(1078)), "Motor Running!");
  // RUN is bit 1 of register 27, hence the mask 2.
  EXPECT_EQ(board.Register(27) & 2, 2u);
}

TEST_F(PanelEngineTest, HiddenButtonsReadTheIdentificationAndSendTheTestCode) {
  Settle();
  engine.OnClick(Main(1067));
  EXPECT_EQ(surface.Text(Main(1068)), "000064C1");
  // Reading the identification used the link too, so its frames are dropped before the second
  // button is checked for a single command.
  events.clear();
  engine.OnClick(Main(1152));
  EXPECT_EQ(FramesOf(events), std::vector<SentFrame>{Command(15)});
}

TEST_F(PanelEngineTest, LoadDefaultShowsAndSendsTheDefaults) {
  // Differs from the defaults in both fields, so a button that did nothing would be noticed.
  // Afterwards SG 5 and SGL 5 give (5 << 5) | (5 << 1) = 0x0AA.
  board.SetRegister(21, 0x3FE);
  Settle();
  engine.OnClick(Main(1154));
  EXPECT_EQ(surface.SelectedIndex(F("SG").control), 5);
  EXPECT_EQ(surface.SelectedIndex(F("SGL").control), 5);
  EXPECT_EQ(board.Register(21), 0x0AAu);
  EXPECT_EQ(surface.Text(RegDisplay(1080 + 21)), "0x 0AA");
}

// ---- The link ------------------------------------------------------------------------------------

TEST_F(PanelEngineTest, CablePulledDuringATickThenReplugged) {
  Settle();
  // A value other than zero, so the later check shows that a lost link clears the words instead of
  // leaving old flags on display.
  words()[slot::kStatus40] = 0x0200;
  // The tick's first pause follows command 6, so the cable goes after that command was sent and
  // before the status reads. Those reads then leave no frame in the log.
  pauser.RunAfterNextPause([&] { port.Unplug(); });  // right after command 6
  engine.PollingCycle();

  EXPECT_EQ(FramesOf(events), std::vector<SentFrame>{Command(6)}) << "later transfers fail at once";
  EXPECT_EQ(words()[slot::kStatus40], 0);
  EXPECT_EQ(surface.Text(Main(1072)), "No Cable!");
  EXPECT_EQ(surface.Text(Main(1077)), "Receiving");
  EXPECT_EQ(engine.ControlColour(Main(1072)), colour::kRed);
  EXPECT_EQ(engine.ControlColour(Main(1077)), colour::kRed);

  port.Replug();
  events.clear();
  engine.PollingCycle();  // starts closed; the link is found again at its end
  // The board is read again before anything is sent, and nothing is: the
  // chip still holds what the panel last sent.
  std::vector<SentFrame> resync{Read(255), Command(1)};
  // Addresses 0 to 41 without 31 make 41 reads; with the link check, command 1 and address 43 the
  // whole exchange is 44 frames. Comparing the full list also proves that no write is among them.
  for (unsigned a = 0; a <= 41; ++a)
    if (a != 31) resync.push_back(Read(a));
  resync.push_back(Read(43));
  EXPECT_EQ(FramesOf(events), resync);
  EXPECT_EQ(surface.Text(Main(1072)), "OKAY!");
  EXPECT_EQ(engine.ControlColour(Main(1072)), colour::kGreen);

  events.clear();
  // The tick after the recovery is an ordinary idle one again, so the full read happens once per
  // reconnection and is not repeated.
  engine.PollingCycle();
  EXPECT_EQ(FramesOf(events),
            (std::vector<SentFrame>{Command(6), Read(40), Read(43), Read(41), Read(255)}));
  EXPECT_EQ(surface.Text(Main(1077)), "Idle");
}

TEST_F(PanelEngineTest, WithTheAcquisitionWindowShownTheTickReadsTheBlock) {
  Settle();
  int calls = 0;
  engine.setAcquisitionListener([&](const BoardWords&) { ++calls; });
  engine.OnClick(Main(1162));
  engine.PollingCycle();
  const std::vector<SentFrame> frames = FramesOf(events);
  // Stops the test here if there are fewer than two frames, since the next lines index both.
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0], Command(3));
  EXPECT_EQ(frames[1].command, FrameCommand::kBlockRead);
  // With the window shown, command 3 takes the place of command 6 and is followed by a longer
  // pause, 13 instead of the idle tick's 1, before the block is read.
  EXPECT_EQ(recorder.pauses().front(), 13);
  EXPECT_EQ(calls, 1);

  // A second click hides the window. The next tick goes back to command 6, and the listener's
  // count stays at 1 because no block was read.
  engine.OnClick(Main(1162));
  events.clear();
  engine.PollingCycle();
  EXPECT_EQ(CommandsOf(events), std::vector<std::uint32_t>{6});
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace motavik::testing
