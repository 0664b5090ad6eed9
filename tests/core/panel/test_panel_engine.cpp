// The panel engine's start-up, polling cycle, data exchange, page binding,
// status panel and link handling, against the simulated board.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/field_catalogue.h"
#include "kit/engine_rig.h"

namespace motavik::testing {
namespace {

// Drives the panel engine against a simulated board and an in-memory surface, and checks what
// reaches each side. A test brings the engine up, changes a control on the surface, reports the
// event or runs a tick, then compares the register image, the board's registers, the recorded
// frames and pauses, and the texts shown. Changing a control on the surface does nothing by
// itself: the engine has to be told, or has to run a pass that reads it. Exact frame lists rely on
// Settle leaving the records empty, and tests that go on after a first check clear them again.
const Field& F(std::string_view name) { return FieldByName(name); }

// ---- Start-up and the first exchange ------------------------------------------

TEST_F(PanelEngineTest, StartUpReadsTheChipAndThePagesShowItsCodes) {
  // The chip has to hold these codes before Initialise, which is what reads them. Both fields live
  // in register 21, so the two updates are nested: the inner one places SGL in an empty word and
  // the outer one adds SG without disturbing it.
  board.SetRegister(21, F("SG").Update(F("SGL").Update(0, 9), 3));  // SGL 9, SG 3
  board.SetRegister(28, 0x200);                                    // WD masked
  engine.Initialise();

  EXPECT_EQ(F("SGL").Get(config()), 9u);
  EXPECT_EQ(surface.SelectedIndex(control::OfField("SGL")), 9);
  EXPECT_EQ(surface.SelectedIndex(control::OfField("SG")), 3);
  EXPECT_EQ(surface.SelectedIndex(control::OfField("PW")), 38);
  // The tuning window has its own list for the PWM period, and the read has to set both lists to
  // the same code.
  EXPECT_EQ(surface.SelectedIndex(control::kTuningPwmPeriodList), 38);
  EXPECT_TRUE(surface.IsChecked(control::OfField("MASK_WD")));
  EXPECT_FALSE(surface.IsChecked(control::OfField("MASK_VO")));
  EXPECT_EQ(surface.SelectedIndex(control::kPolePairsList), 3);  // 4 pole pairs
  EXPECT_EQ(surface.Text(control::RegisterLabel(21)), "0x 126");  // (9 << 5) | (3 << 1)
  EXPECT_EQ(surface.Text(control::RegisterLabel(0)), "0x 04C");
  EXPECT_EQ(surface.Text(control::kBaudEdit), "9600");
  EXPECT_EQ(surface.Text(control::kShuntShown), "010");
  EXPECT_EQ(surface.Text(control::kShuntEdit), "010");
  EXPECT_EQ(surface.Text(control::kLinkState), "OKAY!");
  EXPECT_EQ(surface.Text(control::kRunButton), "RUN");
  EXPECT_EQ(surface.Text(control::kMotorState), "Motor Stopped!");
  EXPECT_FALSE(surface.Entries(control::OfField("SG")).empty());  // the lists were filled
  // The full read ends with the pages and displays; nothing is sent yet.
  for (const SentFrame& f : FramesOf(events)) EXPECT_NE(f.command, FrameCommand::kWriteLive) << f;
}

TEST_F(PanelEngineTest, TheFirstExchangeDoesNothingAndLaterOnesTakeThePages) {
  engine.Initialise();
  // The selection is made after the start-up read, so the list says 9 while the image still holds
  // the chip's 5. The two exchanges below differ in nothing but their order.
  surface.SelectIndex(control::OfField("SG"), 9);
  events.clear();

  // Taking the pages here would turn whatever the controls hold during window creation into
  // register writes. The image therefore keeps 5 and no frame goes out.
  engine.DataExchange();  // the framework's exchange during window creation
  EXPECT_EQ(F("SG").Get(config()), 5u);
  EXPECT_TRUE(FramesOf(events).empty());

  engine.DataExchange();
  EXPECT_EQ(F("SG").Get(config()), 9u);
  // The mask 0x1E covers bits 1 to 4, where SG sits, so code 9 appears as 18, or 0x12. The mask
  // keeps the SGL bits of the same register out of the comparison.
  EXPECT_EQ(board.Register(21) & 0x1E, 9u << 1);
}

// ---- Ticks and edits -------------------------------------------------------------

TEST_F(PanelEngineTest, AnEditReachesTheBoardAsOneWriteLiveFrameInTheSameEventAndIsReadBack) {
  Settle();
  surface.SelectIndex(control::OfField("SG"), 9);
  engine.OnSelectionChange(control::OfField("SG"));

  const std::int32_t reg21 = F("SG").Update(static_cast<std::int32_t>(board.Register(21)), 9);
  EXPECT_EQ(FramesOf(events), (std::vector<SentFrame>{{FrameCommand::kWriteLive, 21,
                                                       static_cast<std::uint32_t>(reg21)},
                                                      {FrameCommand::kRead, 21, 0}}));
  EXPECT_EQ(recorder.pauses(), std::vector<int>{1});
  EXPECT_EQ(F("SG").Get(config()), 9u);
  EXPECT_EQ(surface.Text(control::RegisterLabel(21)), "0x 0B2");
}

TEST_F(PanelEngineTest, AnIdleTickPollsChecksTheLinkAndRedrawsNothing) {
  Settle();
  engine.PollingCycle();

  // Command 6 goes first, followed by the status reads; the read of 255 at the end is the link
  // check. No register write may appear, because no control has changed since Settle.
  EXPECT_EQ(FramesOf(events),
            (std::vector<SentFrame>{Command(6), Read(40), Read(43), Read(41), Read(255)}));
  EXPECT_EQ(recorder.pauses(), std::vector<int>{1});
  // Only the link fields and the frame echoes are written, as every transfer does.
  const std::set<ControlId> linkTexts = {control::kLinkState, control::kComIndicator,
                                         control::kTxEcho, control::kRxEcho};
  // Counting writes rather than comparing texts also catches a control that is rewritten with the
  // text it already shows.
  for (const auto& [id, count] : surface.TextWriteCounts())
    EXPECT_TRUE(linkTexts.count(id)) << "text of " << id.dialog << "/" << id.control << " written";
}

// Lists that wait for the next pass, and lists that ask for one at once.
struct SelectionCase {
  // GoogleTest appends this name to the test's name, so it has to be unique in the table and made
  // of letters and digits.
  const char* name;
  ControlId list;
  int index;
  // True when the selection event alone changes the image or the pole pairs, false when the change
  // waits for the polling cycle.
  bool takenAtOnce;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class SelectionDispatch : public PanelEngineTest,
                          public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionDispatch, TakesTheChangeAtOnceOrAtTheNextTick) {
  const SelectionCase& c = GetParam();
  Settle();
  const Config before = config();
  const std::int32_t nppBefore = values().npp;
  surface.SelectIndex(c.list, c.index);
  engine.OnSelectionChange(c.list);
  const bool changedAtOnce = config() != before || values().npp != nppBefore;
  EXPECT_EQ(changedAtOnce, c.takenAtOnce);
  engine.PollingCycle();
  EXPECT_TRUE(config() != before || values().npp != nppBefore) << "the next tick takes it";
}

// Each index has to differ from what the settled engine holds, or the final check fails for want
// of a change. Pole pair index 1, for instance, means 2 pairs against the settled 4.
INSTANTIATE_TEST_SUITE_P(
    Lists, SelectionDispatch,
    ::testing::Values(SelectionCase{"BridgePwmPage", control::OfField("DT"), 7, true},
                      SelectionCase{"DiagnosticPage", control::OfField("VT"), 3, true},
                      SelectionCase{"PolePairs", control::kPolePairsList, 1, true},
                      SelectionCase{"MotorControlPage", control::OfField("HT"), 3, true},
                      SelectionCase{"DemandInput", control::kDemandList, 100, false},
                      SelectionCase{"ReadbackSelect", control::kReadbackSelectList, 2, false},
                      SelectionCase{"SenseAmpGain", control::kSenseAmpGainList, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelEngineTest, WithNothingSelectedAListLeavesItsValueAlone) {
  Settle();
  const Config before = config();
  surface.SelectIndex(control::OfField("SG"), -1);
  surface.SelectIndex(control::OfField("DI"), -1);
  surface.SelectIndex(control::kPolePairsList, -1);
  engine.PollingCycle();
  EXPECT_EQ(config(), before);
  EXPECT_EQ(values().npp, 4);
}

// ---- The drop-down guard ----------------------------------------------------------

}  // namespace
}  // namespace motavik::testing

namespace motavik {
// A control by its name in the control table (or the field it shows).
void PrintTo(const ControlId& id, std::ostream* os) {
  const Control* c = FindControl(id);
  if (!c) *os << "window " << id.dialog << ", control " << id.control;
  else if (!c->name.empty()) *os << c->name;
  else *os << "the list of " << c->field;
}
}  // namespace motavik

namespace motavik::testing {
namespace {

class DropDownGuard : public PanelEngineTest, public ::testing::WithParamInterface<ControlId> {};

TEST_P(DropDownGuard, AnOpenListFreezesImagePolePairsAndLabelsUntilItCloses) {
  Settle();
  const Config before = config();
  const std::string periodLabel = surface.Text(control::kPwmPeriodLabel);
  surface.SetDroppedDown(GetParam(), true);
  surface.SelectIndex(control::OfField("PW"), 0);
  surface.SelectIndex(control::kPolePairsList, 0);

  engine.OnSelectionChange(control::OfField("PW"));
  engine.PollingCycle();
  EXPECT_EQ(config(), before);
  EXPECT_EQ(values().npp, 4);
  EXPECT_EQ(surface.Text(control::kPwmPeriodLabel), periodLabel);

  surface.SetDroppedDown(GetParam(), false);
  engine.PollingCycle();
  EXPECT_EQ(F("PW").Get(config()), 0u);
  EXPECT_EQ(values().npp, 1);
  EXPECT_EQ(surface.Text(control::kPwmPeriodLabel), "20.10 us");
}

INSTANTIATE_TEST_SUITE_P(BoundLists, DropDownGuard,
                         ::testing::Values(control::OfField("MIT"), control::OfField("CM"),
                                           control::kDemandList, control::kReadbackSelectList,
                                           control::kPolePairsList, control::kSenseAmpGainList),
                         [](const auto& info) {
                           const Control& c = *FindControl(info.param);
                           return c.name.empty() ? std::string(c.field) + "List" : std::string(c.name);
                         });

// The counterpart of the guard above: this open list belongs to the tuning window, and the SG edit
// still goes into the image within its own event.
TEST_F(PanelEngineTest, TheTuningListsAreNotGuarded) {
  Settle();
  surface.SetDroppedDown(control::kTuningPolePairsList, true);
  surface.SelectIndex(control::OfField("SG"), 9);
  engine.OnSelectionChange(control::OfField("SG"));
  EXPECT_EQ(F("SG").Get(config()), 9u);
}

// ---- Derived labels -----------------------------------------------------------------

TEST_F(PanelEngineTest, DerivedLabelsOfTheDefaultRegisters) {
  Settle();
  engine.OnClick(control::kLoadDefaultButton);  // Load Default: labels follow at the next pass
  // Load Default changes the image but leaves the labels, so a pass is needed before they can be
  // checked. The rpm values follow from the Hz values and 4 pole pairs: 5.6 x 60 / 4 = 84 and
  // 102.3 x 60 / 4 = 1534.5.
  engine.DataExchange();
  EXPECT_EQ(surface.Text(control::kUnderspeedHz), "5.6 Hz");
  EXPECT_EQ(surface.Text(control::kOverspeedHz), "102.3 Hz");
  EXPECT_EQ(surface.Text(control::kUnderspeedRpm), "84 rpm");
  EXPECT_EQ(surface.Text(control::kOverspeedRpm), "1534.5 rpm");
  EXPECT_EQ(surface.Text(control::kPwmPeriodLabel), "50.50 us");
}

// The step stops growing at code 5, so the three highest codes must give the same frequency. SR is
// taken within its own event, which is why the label can be read without a tick.
TEST_F(PanelEngineTest, ResolutionCodesFiveToSevenAllStepBy3Point2) {
  Settle();
  for (int sr : {5, 6, 7}) {
    surface.SelectIndex(control::OfField("SR"), sr);
    engine.OnSelectionChange(control::OfField("SR"));
    EXPECT_EQ(surface.Text(control::kUnderspeedHz), "179.2 Hz") << "SR " << sr;  // 3.2 x 8 x SL 7
  }
}

// ---- Sense amplifier gain: a second view of MIT ----------------------------------------

TEST_F(PanelEngineTest, SenseAmpGainFollowsMitAndTheUsersChoiceReachesMit) {
  Settle();
  EXPECT_EQ(surface.SelectedIndex(control::kSenseAmpGainList), 0);

  surface.SelectIndex(control::kSenseAmpGainList, 2);
  engine.OnSelectionChange(control::kSenseAmpGainList);  // waits for the tick
  EXPECT_EQ(F("MIT").Get(config()), 0u);
  engine.PollingCycle();
  EXPECT_EQ(F("MIT").Get(config()), 2u);
  EXPECT_EQ(surface.SelectedIndex(control::OfField("MIT")), 2);  // the Bridge PWM page agrees
  // MIT occupies bits 8 and 9 of register 7, so the shift and the mask of 3 isolate it. The choice
  // has gone from the gain list through the image to the chip.
  EXPECT_EQ((board.Register(7) >> 8) & 3, 2u);

  engine.PollingCycle();  // no further change: the choice is not taken twice
  EXPECT_EQ(F("MIT").Get(config()), 2u);
}

// Both lists differ from the image when the pass runs, and MIT's own list decides. The gain list
// is then set back to 1; if its 3 were still pending, the tick that follows would write it over
// MIT, which the last check rules out.
TEST_F(PanelEngineTest, ABridgePwmChangeOfMitWinsOverTheSenseAmpGainInTheSamePass) {
  Settle();
  surface.SelectIndex(control::kSenseAmpGainList, 3);
  surface.SelectIndex(control::OfField("MIT"), 1);
  engine.OnSelectionChange(control::OfField("MIT"));
  EXPECT_EQ(F("MIT").Get(config()), 1u);
  EXPECT_EQ(surface.SelectedIndex(control::kSenseAmpGainList), 1);
  engine.PollingCycle();
  EXPECT_EQ(F("MIT").Get(config()), 1u);
}

// ---- Reset latch ---------------------------------------------------------------------------

TEST_F(PanelEngineTest, AResetReportIsLatchedAndTheChipReread) {
  Start();  // the board reports its power-on reset (POR, bit 14 of address 43)
  ASSERT_TRUE(words()[slot::kStatus43] & kResetReportBit);
  events.clear();
  recorder.Clear();
  engine.PollingCycle();

  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), sim::PortEvent::Pause(500));
  EXPECT_EQ(FramesOf(events).front(), (SentFrame{FrameCommand::kReadLive, 29, 0}));
  const std::vector<std::uint32_t> commands = CommandsOf(events);
  EXPECT_EQ(commands, (std::vector<std::uint32_t>{5, 5, 1, 6}));  // Clear twice, full read, poll
  EXPECT_EQ(state().statusLatched, 0);
  EXPECT_TRUE(words()[slot::kLatched43] & kResetReportBit) << "the reported status is kept";
  EXPECT_EQ(words()[slot::kStatus43] & kResetReportBit, 0) << "and the board's report cleared";
  EXPECT_EQ(engine.ControlColour(control::OfFlag("POR")), colour::kRed);  // POR shown through the latch

  engine.OnClick(control::kClearButton);  // a Clear outside a latch drops the latched copies
  EXPECT_EQ(words()[slot::kLatched43], 0);
  EXPECT_EQ(engine.ControlColour(control::OfFlag("POR")), colour::kGreen);
}

// ---- Colours ---------------------------------------------------------------------------------

struct ColourCase {
  // The rows are filled by position and the numbers share one type, so two swapped values would
  // still compile. The order is the four board words, register 28 with its mask bits, the CM code
  // and the run bit.
  const char* name;
  std::int32_t status40, latched43, diagnostic, latched41;
  std::int32_t reg28, cm, run;
  ControlId control;
  std::optional<Rgb> expected;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class StatusColours : public PanelEngineTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(StatusColours, FollowWordsMasksModeAndRunBit) {
  const ColourCase& c = GetParam();
  Settle();  // a board accepted, its words and registers read
  // The words and fields are written straight into the engine's state with no exchange afterwards,
  // so the colour has to be worked out from the current state at the moment it is asked for.
  words()[slot::kStatus40] = c.status40;
  words()[slot::kLatched43] = c.latched43;
  words()[slot::kDiagnostic] = c.diagnostic;
  words()[slot::kLatched41] = c.latched41;
  config()[28] = c.reg28;
  F("CM").Set(config(), c.cm);
  F("RUN").Set(config(), c.run);
  EXPECT_EQ(engine.ControlColour(c.control), c.expected);
}

// These are optionals so that a row can also expect no colour from the engine: kDefault is the
// empty one.
constexpr std::optional<Rgb> kRed = colour::kRed, kGreen = colour::kGreen, kGrey = colour::kGrey,
                             kBlack = colour::kBlack, kDefault = std::nullopt;

// A mask bit greys its flag whether or not the flag is reported: 0x200 in register 28 greys WD
// with 0x0200 in the status word, and 0x002 greys a quiet VO. 0x3FE sets bits 1 to 9, so FF at bit
// 15 and VPU at bit 12 stay red. CL is bit 1 of the diagnostic word, and bit 1 of the mask does
// not touch it. For current limiting, a live or latched report gives red in any listed mode; when
// quiet, CM 2 gives green and CM 1 grey.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusColours,
    ::testing::Values(
        ColourCase{"WdReported", 0x0200, 0, 0, 0, 0, 0, 0, control::OfFlag("WD"), kRed},
        ColourCase{"WdMasked", 0x0200, 0, 0, 0, 0x200, 0, 0, control::OfFlag("WD"), kGrey},
        ColourCase{"MaskedEvenWhenQuiet", 0, 0, 0, 0, 0x002, 0, 0, control::OfFlag("VO"), kGrey},
        ColourCase{"VoQuiet", 0x0200, 0, 0, 0, 0, 0, 0, control::OfFlag("VO"), kGreen},
        ColourCase{"FfCannotBeMasked", 0x8000, 0, 0, 0, 0x3FE, 0, 0, control::OfFlag("FF"), kRed},
        ColourCase{"VpuCannotBeMasked", 0x1000, 0, 0, 0, 0x3FE, 0, 0, control::OfFlag("VPU"), kRed},
        ColourCase{"PorFromLatch", 0, 0x4000, 0, 0, 0, 0, 0, control::OfFlag("POR"), kRed},
        ColourCase{"OsrReported", 0, 0, 0x0400, 0, 0, 0, 0, control::OfFlag("OSR"), kRed},
        ColourCase{"BlFromLatch", 0, 0, 0, 0x0008, 0, 0, 0, control::OfFlag("BL"), kRed},
        ColourCase{"ClQuiet", 0, 0, 0x0400, 0, 0, 0, 0, control::OfFlag("CL"), kGreen},
        ColourCase{"DiagnosticNotMaskable", 0, 0, 0x0002, 0, 0x3FE, 0, 0, control::OfFlag("CL"), kRed},
        ColourCase{"MotorRunning", 0, 0, 0, 0, 0, 0, 1, control::kMotorState, kGreen},
        ColourCase{"MotorStopped", 0, 0, 0, 0, 0, 0, 0, control::kMotorState, kRed},
        ColourCase{"LimitingReported", 0x0800, 0, 0, 0, 0, 0, 0, control::kCurrentLimiting, kRed},
        ColourCase{"LimitingLatched", 0, 0x0800, 0, 0, 0, 2, 0, control::kCurrentLimiting, kRed},
        ColourCase{"CurrentModeQuiet", 0, 0, 0, 0, 0, 2, 0, control::kCurrentLimiting, kGreen},
        ColourCase{"OtherModeQuiet", 0, 0, 0, 0, 0, 1, 0, control::kCurrentLimiting, kGrey},
        ColourCase{"DemandList", 0, 0, 0, 0, 0, 0, 0, control::kDemandList, kBlack},
        ColourCase{"ReadbackSelectList", 0, 0, 0, 0, 0, 0, 0, control::kReadbackSelectList, kBlack},
        ColourCase{"ReadbackValue", 0, 0, 0, 0, 0, 0, 0, control::CountOf(Readback::kSpeed), kDefault},
        ColourCase{"OtherWindow", 0x8000, 0, 0, 0, 0, 0, 0, control::kTxEcho, kDefault}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelEngineTest, CheckingAMaskBoxGreysItsFlagAndSendsReg28) {
  Settle();
  board.SetStatusBits(40, 0x0200);
  engine.PollingCycle();
  EXPECT_EQ(engine.ControlColour(control::OfFlag("WD")), colour::kRed);
  events.clear();

  surface.SetChecked(control::OfField("MASK_WD"), true);
  engine.OnCheckBoxClick(control::OfField("MASK_WD"));
  EXPECT_EQ(config()[28] & 0x200, 0x200);
  EXPECT_EQ(FramesOf(events), (std::vector<SentFrame>{{FrameCommand::kWriteLive, 28, 0x200},
                                                      {FrameCommand::kRead, 28, 0}}));
  EXPECT_EQ(engine.ControlColour(control::OfFlag("WD")), colour::kGrey);
  EXPECT_EQ(surface.Text(control::OfFlag("WD")), "WD");
}

TEST_F(PanelEngineTest, RefreshRedrawsOnlyWhatItsInputsChanged) {
  Settle();
  engine.RefreshDisplays();
  EXPECT_TRUE(surface.TextWriteCounts().empty());

  words()[slot::kStatus40] = 0x0200;  // a board word: flags and readback values
  engine.RefreshDisplays();
  EXPECT_EQ(surface.TextWrites(control::OfFlag("WD")), 1);
  EXPECT_EQ(surface.TextWrites(control::CountOf(Readback::kSpeed)), 1);
  EXPECT_EQ(surface.TextWrites(control::ValueOf(Readback::kCurrent)), 1);
  EXPECT_EQ(surface.TextWrites(control::kShuntShown), 0);

  // The counts add up, so they are reset to let the next checks see the second refresh alone.
  surface.ResetTextWrites();
  // Slot 31 is left out of the register reads, yet a change to it still redraws the register
  // labels and the limits derived from the image. The readback values depend on the board words,
  // so their count stays 0.
  config()[31] = 1;  // the spare slot counts too; readback values stay
  engine.RefreshDisplays();
  EXPECT_EQ(surface.TextWrites(control::RegisterLabel(0)), 1);
  EXPECT_EQ(surface.TextWrites(control::kCurrentLimit), 1);
  EXPECT_EQ(surface.TextWrites(control::CountOf(Readback::kSpeed)), 0);
}

// ---- The link ------------------------------------------------------------------------------------

TEST_F(PanelEngineTest, CablePulledDuringATickThenReplugged) {
  Settle();
  words()[slot::kStatus40] = 0x0200;
  pauser.RunAfterNextPause([&] { port.Unplug(); });  // right after command 6
  engine.PollingCycle();

  EXPECT_EQ(FramesOf(events), std::vector<SentFrame>{Command(6)}) << "later transfers fail at once";
  EXPECT_EQ(words()[slot::kStatus40], 0);
  EXPECT_EQ(surface.Text(control::kLinkState), "No Cable!");
  EXPECT_EQ(surface.Text(control::kComIndicator), "Idle") << "no cable: no activity shown";
  EXPECT_EQ(engine.ControlColour(control::kLinkState), colour::kRed);
  EXPECT_EQ(engine.ControlColour(control::kComIndicator), colour::kRed);

  port.Replug();
  events.clear();
  engine.PollingCycle();  // starts closed; the link is found again at its end
  // The board is read again before anything is sent, and nothing is: the
  // chip still holds what the panel last sent.
  std::vector<SentFrame> resync{Read(255), Command(1)};
  for (unsigned a = 0; a <= 41; ++a)
    if (a != 31) resync.push_back(Read(a));
  resync.push_back(Read(43));
  EXPECT_EQ(FramesOf(events), resync);
  EXPECT_EQ(surface.Text(control::kLinkState), "OKAY!");
  EXPECT_EQ(engine.ControlColour(control::kLinkState), colour::kGreen);

  events.clear();
  engine.PollingCycle();
  EXPECT_EQ(FramesOf(events),
            (std::vector<SentFrame>{Command(6), Read(40), Read(43), Read(41), Read(255)}));
  EXPECT_EQ(surface.Text(control::kComIndicator), "Idle");
}

TEST_F(PanelEngineTest, WithTheAcquisitionWindowShownTheTickReadsTheBlock) {
  Settle();
  int calls = 0;
  engine.setAcquisitionListener([&](const ReadbackRecord&) { ++calls; });
  engine.OnClick(control::kCaptureButton);
  engine.PollingCycle();
  const std::vector<SentFrame> frames = FramesOf(events);
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0], Command(3));
  EXPECT_EQ(frames[1].command, FrameCommand::kBlockRead);
  EXPECT_EQ(recorder.pauses().front(), 13);
  EXPECT_EQ(calls, 1);

  engine.OnClick(control::kCaptureButton);
  events.clear();
  engine.PollingCycle();
  EXPECT_EQ(CommandsOf(events), std::vector<std::uint32_t>{6});
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace motavik::testing
