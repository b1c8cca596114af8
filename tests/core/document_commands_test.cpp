// The document commands (Load/New/Save Json), and the window's start-up and shutdown with
// the last files kept in the settings file. Each test has its own workspace, program
// folder and settings file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/debug_log.h"
#include "common/numbers.h"
#include "config/ini_file.h"
#include "documents/json_mapper.h"
#include "form/recording_platform.h"
#include "test_support.h"
#include "window/chemistry_panel.h"
#include "window/form_preview.h"
#include "workspace/hx_facade.h"

namespace voltaris {
namespace {

namespace fs = std::filesystem;


// Turns a kind's default document into the exact text the document commands write, so a written
// file can be compared byte for byte; std::visit picks the ToJsonText overload for whichever root
// type the variant holds.
std::string DefaultText(TJsonKind kind) {
  return std::visit([](const auto& d) { return TJsonBase::ToJsonText(d); },
                    TDocumentCommands::CreateDefaultObjectForKind(kind));
}

// A chemistry document with its own name and capacity.
TChemRoot Chemistry(const std::string& name, double capacityAh) {
  // Starting from the default LFP chemistry keeps every other field at its default, so only the
  // name and capacity differ and the load tests can see just those two reach the window.
  TChemRoot chem = TChemRoot::CreateDefaultLFP();
  chem.FChemistry = name;
  chem.FCell->FCapacityAh = capacityAh;
  return chem;
}

// A minimal chemistry template. Its recommended currents and period fill the custom-wave edits
// (0.5, 2.25 and 1500), and its three-value table becomes the loaded lookup table of 3 points.
constexpr const char* kTemplate = R"({"schema":"halvora.chem_template.v0",
  "recommended":{"imin_a":0.5,"imax_a":2.25,"cycle_period_ms":1500},
  "lut":{"values":[0,0.5,1]}})";

// Each test gets a fresh folder under the system temp directory, holding the program folder, the
// files the dialogs answer with and the settings file. The environment variables point there, so
// every start and shutdown reads and writes only inside it.
class DocumentCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name make the folder unique per test and per concurrent test
    // process; remove_all first clears anything a crashed earlier run left behind.
    dir_ = fs::temp_directory_path() / ("voltaris_docs_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "prog");
    fs::create_directories(dir_ / "files");
    // The variables are set before the form is created, so the form sees the test's data folder
    // and settings path from its first use.
    xdg_.emplace("XDG_DATA_HOME", (dir_ / "xdg").string());
    ini_.emplace("VOLTARIS_INI", IniFile().string());
    platform_.programDir = dir_ / "prog";
    form_ = std::make_unique<TFormPreview>(platform_);
  }
  // Teardown runs in reverse: the form goes first, while the environment still names the test
  // folder. The facade's program folder is then cleared so the next test does not inherit it, and
  // only after that are the variables restored and the folder deleted.
  void TearDown() override {
    form_.reset();
    THxFacade::SetProgramDir({});
    ini_.reset();
    xdg_.reset();
    fs::remove_all(dir_);
  }

  // The settings path that VOLTARIS_INI is pointed at; SetUp makes only the "prog" and "files"
  // folders, so the "settings" folder does not exist until something writes there.
  fs::path IniFile() const { return dir_ / "settings" / "Kelvane.ini"; }
  fs::path File(const std::string& name) const { return dir_ / "files" / name; }
  FormModel& F() { return form_->Form(); }

  // The window's start-up order. Some behaviour appears only at Show: the SEI scale test creates
  // the window, edits a field and only then shows it.
  void Start() {
    form_->FormCreate();
    form_->FormShow();
  }
  // A second program run on the same workspace and settings.
  void Restart() {
    // FormDestroy is the shutdown that writes the settings. Messages are cleared so the test sees
    // only what the second start reports.
    form_->FormDestroy();
    form_.reset();
    platform_.messages.clear();
    form_ = std::make_unique<TFormPreview>(platform_);
    Start();
  }
  // Clicks a document button; the file dialog answers `answer` (nothing: cancelled).
  void Click(const char* button, const std::optional<fs::path>& answer) {
    // The answer is queued before the click because the handler opens its dialog during the click;
    // nullopt stands for a cancelled dialog.
    platform_.QueueDialogAnswer(answer ? std::optional<std::string>(answer->string()) : std::nullopt);
    F().UserClick(button);
  }
  // Index -1 means no selection, which CurrentJsonKind reads as calibration.
  void Select(int index) { F().SetItemIndex("cbJsonType", index); }
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> out;
    for (const auto& m : platform_.messages) out.push_back(m.text);
    return out;
  }
  // The text of every edit and combo box, to show that a failed command changed nothing.
  std::vector<std::string> Texts() {
    // Records name, text and item index of every edit and combo box, in control order, so two
    // snapshots are equal only if none of those controls changed.
    std::vector<std::string> out;
    for (const auto& c : F().Controls())
      if (c->Kind() == ControlKind::Edit || c->Kind() == ControlKind::Combo)
        out.push_back(c->Name() + "=" + c->Text() + "#" + std::to_string(c->ItemIndex()));
    return out;
  }

  fs::path dir_;
  // Both guards are optional so SetUp can set them and TearDown can drop them in a chosen order;
  // form_ is a pointer so a test can recreate the window over the same platform.
  std::optional<EnvGuard> xdg_, ini_;
  RecordingPlatform platform_;
  std::unique_ptr<TFormPreview> form_;
};

TEST(DocumentKinds, EachKindHasItsFilterAndDefaultExtension) {
  // The tail every filter shares: an all-HX-files group, then an all-files entry, after the kind's
  // own pair.
  const std::string hx = "|All HX files|*.hxsim;*.hxpat;*.hxchem;*.hxcal|All files (*.*)|*.*";
  struct Case {
    TJsonKind kind;
    const char* ext;
    std::string filter;
  };
  const Case cases[] = {{jkSess, ".hxsim", "Session (*.hxsim)|*.hxsim" + hx},
                        {jkPat, ".hxpat", "Pattern (*.hxpat)|*.hxpat" + hx},
                        {jkChem, ".hxchem", "Chemistry (*.hxchem)|*.hxchem" + hx},
                        {jkCal, ".hxcal", "Calibration (*.hxcal)|*.hxcal" + hx}};
  for (const Case& c : cases) {
    std::string filter, ext;
    TDocumentCommands::SetupFilterForKind(c.kind, filter, ext);
    EXPECT_EQ(filter, c.filter);
    EXPECT_EQ(ext, c.ext);
  }
  // The starting value jkPat must be overwritten. The mixed-case ".HxCal" is accepted, and so is a
  // Windows path whose folder contains a dot; a folder named like a document, a bare ".hxpat" and
  // unknown extensions are refused.
  TJsonKind kind = jkPat;
  EXPECT_TRUE(TDocumentCommands::KindFromExtension("/a/b/LAB.HxCal", kind));
  EXPECT_EQ(kind, jkCal);
  EXPECT_TRUE(TDocumentCommands::KindFromExtension("C:\\x.y\\s.hxsim", kind));
  EXPECT_EQ(kind, jkSess);
  for (const char* other : {"t.json", "noext", "/dir.hxsim/file", ".hxpat"})
    EXPECT_FALSE(TDocumentCommands::KindFromExtension(other, kind)) << other;
}

TEST_F(DocumentCommandsTest, TheListStartsWithoutSelectionWhichMeansCalibration) {
  Start();
  const Control& list = F().Get("cbJsonType");
  EXPECT_EQ(list.Items(),
            (std::vector<std::string>{"Session (.hxsim)", "Pattern (.hxpat)", "Chem (.hxchem)", "Cal (.hxcal)"}));
  // With nothing selected, the index is -1 but the text shows the pattern entry; kinds[index + 1]
  // maps -1 to the first entry, calibration.
  EXPECT_EQ(list.ItemIndex(), -1);
  EXPECT_EQ(list.Text(), "Pattern (.hxpat)");
  const TJsonKind kinds[] = {jkCal, jkSess, jkPat, jkChem, jkCal};
  for (int index = -1; index <= 3; ++index) {
    Select(index);
    EXPECT_EQ(form_->docs.CurrentJsonKind(), kinds[index + 1]) << index;
  }
}

// New and Save of a pattern or calibration, and both without a selection, write the
// kind's default document; a name without extension gets the kind's extension.
TEST_F(DocumentCommandsTest, NewAndSaveWriteTheDefaultDocumentOfThePatternAndCalibrationKinds) {
  Start();
  struct Case {
    const char* button;
    int index;
    const char* answer;
    const char* written;
    TJsonKind kind;
  };
  // Both buttons are covered for each kind and for no selection, each writing a differently named
  // file. "p2.json" shows that an existing extension is kept, not replaced by the kind's.
  const Case cases[] = {
      {"btnJsonNew", 1, "p1", "p1.hxpat", jkPat},       {"btnJsonNew", 3, "c1", "c1.hxcal", jkCal},
      {"btnJsonNew", -1, "n1", "n1.hxcal", jkCal},      {"btnJsonNew", 1, "p2.json", "p2.json", jkPat},
      {"btnJsonSave", 1, "p3", "p3.hxpat", jkPat},      {"btnJsonSave", 3, "c3", "c3.hxcal", jkCal},
      {"btnJsonSave", -1, "n3", "n3.hxcal", jkCal},     {"btnJsonNew", 0, "s1", "s1.hxsim", jkSess},
      {"btnJsonNew", 2, "ch1", "ch1.hxchem", jkChem},
  };
  for (const Case& c : cases) {
    Select(c.index);
    Click(c.button, File(c.answer));
    EXPECT_EQ(ReadBytes(File(c.written)), DefaultText(c.kind)) << c.button << " " << c.written;
  }
  // The streamed text is built only when the expectation fails, which means at least one message
  // exists, so [0] is in range.
  EXPECT_TRUE(platform_.messages.empty()) << MessageTexts()[0];
  // New remembers the kind, filter and extension it used.
  EXPECT_EQ(form_->docs.K, jkChem);
  EXPECT_EQ(form_->docs.Ext, ".hxchem");
  EXPECT_EQ(form_->docs.Flt.substr(0, 30), "Chemistry (*.hxchem)|*.hxchem|");
}

TEST_F(DocumentCommandsTest, TheDefaultSessionNamesTheSeedFilesAndIsNotNormalised) {
  // The creation test calls NormalizeSim on this same kind of object before saving it; here it is
  // checked raw, with backslash seed paths, an empty defaults file and no current steps.
  const auto doc = TDocumentCommands::CreateDefaultObjectForKind(jkSess);
  const TSimRoot& sim = std::get<TSimRoot>(doc);
  EXPECT_EQ(sim.FRefs->FPatternFile, "patterns\\sinus_51min_zero.hxpat");
  EXPECT_EQ(sim.FRefs->FChemFile, "chem\\lfp_default.hxchem");
  EXPECT_EQ(sim.FRefs->FCalFile, "defaults\\lab_rig_v1.hxcal");
  EXPECT_EQ(sim.FRefs->FDefaultsFile, "");
  EXPECT_TRUE(!sim.FSteps->FCurrent || sim.FSteps->FCurrent->empty());
}

TEST_F(DocumentCommandsTest, NewChemistryResetsTheEngineChemistry) {
  Start();
  // The engine's ambient temperature is changed first, so a return to 25 can only come from New on
  // the chemistry kind (index 2).
  TChemSummary s = ChemGetSummary();
  s.AmbientC = 41;
  ChemApplySummary(s);
  Select(2);
  Click("btnJsonNew", File("fresh"));
  EXPECT_EQ(ChemGetSummary().AmbientC, 25);
  EXPECT_EQ(ReadBytes(File("fresh.hxchem")), DefaultText(jkChem));
}

TEST_F(DocumentCommandsTest, SavingASessionWritesTheWindowAndMakesItTheRecentSession) {
  Start();
  // 90 minutes typed; the session's timebase holds seconds, and 90 × 60 = 5400.
  F().UserSetText("EdTotalMs", "90");
  Select(0);
  Click("btnJsonSave", File("test"));
  const fs::path written = File("test.hxsim");
  ASSERT_TRUE(fs::exists(written));
  EXPECT_EQ(THxFacade::GetLastSessionFile(), written.string());
  const auto sim = TJsonBase::LoadFromFile<TSimRoot>(written.string());
  EXPECT_EQ(sim->FTimebase->FTTotalS, 5400);
  EXPECT_TRUE(platform_.messages.empty());
}

TEST_F(DocumentCommandsTest, SavingAChemistryWritesThePanelUnderTheLfpName) {
  Start();
  // The typed panel values reach the file, and so does the ambient temperature through the engine
  // summary. The name comes out as LFP_21700, and a field the panel does not show, the SEI scale,
  // keeps the default LFP value.
  F().UserSetText("edCellCapAh", "5.5");
  F().UserSetText("edSeiEa", "0.7");
  F().UserSetText("edTempC", "31");
  Select(2);
  Click("btnJsonSave", File("mine"));
  const TChemRoot chem = THxFacade::LoadChem(File("mine.hxchem").string());
  EXPECT_EQ(chem.FChemistry, "LFP_21700");
  EXPECT_EQ(chem.FCell->FCapacityAh, 5.5);
  EXPECT_EQ(chem.FSeiModel->FActivationEnergy_eV, 0.7);
  EXPECT_EQ(chem.FSeiModel->FScaleToNm, TChemRoot::CreateDefaultLFP().FSeiModel->FScaleToNm);
  EXPECT_EQ(ChemGetSummary().AmbientC, 31);  // the panel's summary went to the engine chemistry
}

TEST_F(DocumentCommandsTest, CancelledDialogsChangeNothing) {
  Start();
  // Every button with every selection, each with a cancelled dialog, must leave the edits, the
  // files folder, the recent session and the messages untouched.
  const std::vector<std::string> before = Texts();
  const std::string recent = THxFacade::GetLastSessionFile();
  for (const char* button : {"btnJsonNew", "btnJsonLoad", "btnJsonSave"})
    for (int index = -1; index <= 3; ++index) {
      Select(index);
      Click(button, std::nullopt);
    }
  Select(-1);
  // Selecting -1 does not restore the list's start-up text, so the text is set back to make this
  // snapshot comparable with the first one.
  F().SetText("cbJsonType", "Pattern (.hxpat)");
  EXPECT_EQ(Texts(), before);
  EXPECT_TRUE(fs::is_empty(dir_ / "files"));
  EXPECT_EQ(THxFacade::GetLastSessionFile(), recent);
  EXPECT_TRUE(platform_.messages.empty());
}

TEST_F(DocumentCommandsTest, ASaveThatCannotBeWrittenIsReportedAndLeavesNothingBehind) {
  Start();
  // A folder with content sits at the target path, so the write must fail; afterwards that folder
  // must survive and nothing else may appear beside it.
  fs::create_directories(File("taken.hxcal") / "inside");  // a folder where the file would go
  Select(3);
  Click("btnJsonSave", File("taken.hxcal"));
  ASSERT_EQ(platform_.messages.size(), 1u);
  EXPECT_EQ(platform_.messages[0].kind, MessageKind::Error);
  EXPECT_TRUE(fs::is_directory(File("taken.hxcal") / "inside"));
  size_t entries = 0;
  // Counts the entries in the files folder; only the blocking folder may remain.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_ / "files")) ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary file left
}

TEST_F(DocumentCommandsTest, LoadingASessionFillsTheRunInputsAndBecomesTheRecentSession) {
  Start();
  TSimRoot sim = std::get<TSimRoot>(TDocumentCommands::CreateDefaultObjectForKind(jkSess));
  // A rate of 250 Hz is shown in edtFs as a response time of 1000 / 250 = 4 ms.
  sim.FTimebase->FFsHz = 250;  // a 4 ms response time
  sim.FTimebase->FTTotalS = 1800;
  sim.FLimits->FVmaxV = 4.1;
  // Both the ramp target (3.3) and the voltage limit (4.1) end up in edtVt; the load writes the
  // target first and the limit after it, so 4.1 is what stays.
  sim.FVoltageRamp->FTargetValue = 3.3;  // what the snapshot writes into edtVt first
  const fs::path file = File("run.hxsim");
  TJsonBase::SaveToFile(file.string(), sim);
  // Calibration is selected, yet loading a .hxsim moves the list to the session entry (index 0):
  // the file's extension decides the kind.
  Select(3);
  Click("btnJsonLoad", file);
  EXPECT_TRUE(platform_.messages.empty()) << MessageTexts()[0];
  EXPECT_EQ(F().Get("cbJsonType").ItemIndex(), 0);
  EXPECT_EQ(F().Text("edtFs"), "4");
  EXPECT_EQ(F().Text("edtVt"), "4.1");
  EXPECT_EQ(form_->FTotalSecs, 1800);
  EXPECT_EQ(THxFacade::GetLastSessionFile(), file.string());
}

TEST_F(DocumentCommandsTest, ACalibrationLoadedWhileTheSessionKindIsSelectedIsOnlyChecked) {
  Start();
  const fs::path file = File("lab_rig_v1.hxcal");
  // The list follows the .hxcal file to the calibration entry, but a calibration is only checked.
  // After selecting session again, the edits and the recent session are as before.
  TJsonBase::SaveToFile(file.string(), TCalRoot::CreateLabRigV1());
  Select(0);
  std::vector<std::string> before = Texts();
  const std::string recent = THxFacade::GetLastSessionFile();
  Click("btnJsonLoad", file);
  EXPECT_TRUE(platform_.messages.empty());
  EXPECT_EQ(F().Get("cbJsonType").ItemIndex(), 3);
  EXPECT_EQ(F().Text("cbJsonType"), "Cal (.hxcal)");
  Select(0);
  EXPECT_EQ(Texts(), before);
  EXPECT_EQ(THxFacade::GetLastSessionFile(), recent);
}

TEST_F(DocumentCommandsTest, LoadingAPatternChecksItAndRemembersItsPath) {
  Start();
  const fs::path good = File("p.hxpat"), wrong = File("cal_named_as.hxpat");
  TJsonBase::SaveToFile(good.string(), TPatternRoot::CreateDefaultSinus());
  // A calibration stored under a pattern name. The schema check rejects it with one message, and
  // FLastPatPath keeps the last good pattern.
  TJsonBase::SaveToFile(wrong.string(), TCalRoot::CreateLabRigV1());
  Click("btnJsonLoad", good);
  EXPECT_EQ(form_->docs.FLastPatPath, good.string());
  Click("btnJsonLoad", wrong);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Pattern file schema mismatch"});
  EXPECT_EQ(form_->docs.FLastPatPath, good.string());
}

TEST_F(DocumentCommandsTest, LoadingAChemistryMakesItTheWindowsChemistry) {
  Start();
  // The derived parameters are prepared first, so the test can show the load clears them (OCV
  // empty, Qn_Ah zero) to be derived again before the next run.
  form_->EnsureChemParamsReady();
  ASSERT_FALSE(form_->FChemP.OCV.empty());
  const fs::path file = File("nmc.hxchem");
  TJsonBase::SaveToFile(file.string(), Chemistry("NMC811_X", 7.5));
  Select(-1);
  Click("btnJsonLoad", file);
  EXPECT_TRUE(platform_.messages.empty()) << MessageTexts()[0];
  ASSERT_TRUE(form_->GChem);
  EXPECT_EQ(form_->GChem->FChemistry, "NMC811_X");
  // edChemFile shows only the file name, while FLastZaruVedh keeps the full path that the settings
  // are later written from.
  EXPECT_EQ(F().Text("edChemFile"), "nmc.hxchem");
  EXPECT_EQ(F().Text("edCellCapAh"), "7.5");
  EXPECT_EQ(F().Get("cbJsonType").ItemIndex(), 2);
  EXPECT_EQ(form_->FLastZaruVedh, file.string());
  // Derived afresh before the next run.
  EXPECT_TRUE(form_->FChemP.OCV.empty());
  EXPECT_EQ(form_->FChemP.Qn_Ah, 0);
}

TEST_F(DocumentCommandsTest, AFailingChemistryLoadLeavesTheWindowAsItWas) {
  Start();
  const fs::path tpl = File("t.json"), bad = File("bad.hxchem");
  // The template is loaded first so a valid table exists to be kept. The chemistry with an unknown
  // schema must then fail and leave the edits, the chemistry, the last path and the table as they
  // were.
  WriteBytes(tpl, kTemplate);
  WriteBytes(bad, R"({"schema":"hx-chem-9.9","chemistry":"X"})");
  Click("btnJsonLoad", tpl);
  ASSERT_TRUE(form_->waveform.shapes.FChemValid);
  Select(1);
  const std::vector<std::string> before = Texts();
  const TChemRoot chemBefore = *form_->GChem;
  const std::string lastChem = form_->FLastZaruVedh;
  Click("btnJsonLoad", bad);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Chem file schema mismatch: hx-chem-9.9"});
  EXPECT_EQ(Texts(), before);
  EXPECT_EQ(*form_->GChem, chemBefore);
  EXPECT_EQ(form_->FLastZaruVedh, lastChem);
  EXPECT_TRUE(form_->waveform.shapes.FChemValid);  // the loaded template table is kept
  EXPECT_EQ(form_->waveform.shapes.FChemLUT, (std::vector<double>{0, 0.5, 1}));
}

TEST_F(DocumentCommandsTest, AFailingSessionLoadLeavesTheRecentSession) {
  Start();
  const std::string recent = THxFacade::GetLastSessionFile();
  const fs::path bad = File("bad.hxsim");
  // A JSON array is not a session object: one message, and neither the edits nor the recent
  // session change.
  WriteBytes(bad, "[1,2]");
  const std::vector<std::string> before = Texts();
  Click("btnJsonLoad", bad);
  ASSERT_EQ(platform_.messages.size(), 1u);
  EXPECT_EQ(THxFacade::GetLastSessionFile(), recent);
  EXPECT_EQ(Texts(), before);
}

TEST_F(DocumentCommandsTest, ATemplateIsRecognisedWhateverItsExtension) {
  Start();
  // Template numbers are shown with the user's decimal separator, so with a comma 0.5 appears as
  // "0,5". The separator is set back right after the click so the rest of the run uses the dot.
  SetUserDecimalSeparator(',');
  const fs::path file = File("tpl.json");
  WriteBytes(file, kTemplate);
  Select(0);
  Click("btnJsonLoad", file);
  SetUserDecimalSeparator('.');
  EXPECT_TRUE(platform_.messages.empty()) << MessageTexts()[0];
  EXPECT_EQ(F().Get("cbJsonType").ItemIndex(), 2);
  EXPECT_EQ(F().Text("edChemFile"), "tpl.json");
  EXPECT_EQ(F().Text("EdLUTMin"), "0,5");
  EXPECT_EQ(F().Text("EdLUTMax"), "2,25");
  EXPECT_EQ(F().Text("EdLUTDur"), "1500");
  // The points edit becomes a disabled label giving the table size, and the custom-wave page is
  // made active.
  EXPECT_EQ(F().Text("EdLUTPoints"), "(ZaruVed LUT loaded: 3 pts)");
  EXPECT_FALSE(F().Get("EdLUTPoints").Enabled());
  EXPECT_EQ(F().Get("PcParams").ActivePage(), "TsCustom");
  EXPECT_TRUE(form_->waveform.shapes.FChemValid);
  // A pattern checked afterwards leaves the template table in place.
  const fs::path pattern = File("p.hxpat");
  TJsonBase::SaveToFile(pattern.string(), TPatternRoot::CreateDefaultSinus());
  Click("btnJsonLoad", pattern);
  EXPECT_TRUE(form_->waveform.shapes.FChemValid);
}

// ---- Start-up and shutdown ----

TEST_F(DocumentCommandsTest, CreationForcesTheVoltageRampTheRampShapesAndTheSpeed) {
  // The last session asks for another ramp; creation overrides it.
  TSimRoot sim = std::get<TSimRoot>(TDocumentCommands::CreateDefaultObjectForKind(jkSess));
  // Normalised so the saved session is complete; only the ramp target 3.9 then differs, and
  // creation's forced ramp of 2.5 to 3.65 must still win over it.
  THxFacade::NormalizeSim(&sim);
  sim.FVoltageRamp->FTargetValue = 3.9;
  const fs::path file = File("last.hxsim");
  TJsonBase::SaveToFile(file.string(), sim);
  THxFacade::SaveRecentSession(file.string());
  Start();
  EXPECT_EQ(F().Text("edtV0"), "2.5");
  EXPECT_EQ(F().Text("edtVt"), "3.65");
  EXPECT_EQ(F().Text("edtVRU"), "120");
  EXPECT_EQ(F().Text("edtVRD"), "60");
  EXPECT_TRUE(F().Checked("chkVRamp"));
  EXPECT_EQ(F().Get("cbVShape").Items(),
            (std::vector<std::string>{"Linear", "S-curve", "Parabolic", "Logarithmic"}));
  EXPECT_EQ(F().Get("cbVShape").ItemIndex(), 1);
  EXPECT_EQ(F().Get("tbSpeed").Maximum(), 150);
  EXPECT_EQ(form_->FSpeedFactor, 100);
  EXPECT_EQ(F().Get("lblSpeed").Caption(), "Speed: 100x");
  EXPECT_EQ(form_->VmaxLim, 3.65);
  EXPECT_EQ(F().Chart("chSim").right.maximum, 5.65);
  SeriesModel* done = F().Chart("chSEI").FindSeries("FDoneSeries");
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->title, "SEI Done");
  EXPECT_EQ(done->color, (Rgb{255, 0, 0}));
  EXPECT_EQ(done->width, 2);
  EXPECT_FALSE(done->active);
  EXPECT_EQ(F().Caption(), "Voltaris Battery Formation Simulator  ");
}

TEST_F(DocumentCommandsTest, ASmallScreenIsWarnedOnceAndTheWindowStillOpens) {
  struct Case {
    int w, h;
    bool warned;
  };
  // Each dimension alone below 1280 or 800 warns, while exactly 1280x800 does not. The window is
  // recreated for each case and still opens with its caption after the warning.
  const Case cases[] = {{1024, 768, true}, {1279, 1080, true}, {1920, 799, true}, {1280, 800, false}};
  for (const Case& c : cases) {
    platform_.messages.clear();
    platform_.screen = {c.w, c.h};
    form_ = std::make_unique<TFormPreview>(platform_);
    Start();
    if (!c.warned) {
      EXPECT_TRUE(platform_.messages.empty()) << c.w << "x" << c.h;
      continue;
    }
    ASSERT_EQ(platform_.messages.size(), 1u) << c.w << "x" << c.h;
    EXPECT_EQ(platform_.messages[0].kind, MessageKind::Warning);
    EXPECT_EQ(platform_.messages[0].text, "Voltaris requires minimum 1280x800 screen resolution.\r\nCurrent: " +
                                              std::to_string(c.w) + "x" + std::to_string(c.h) +
                                              ". Some UI elements may be clipped.");
    EXPECT_EQ(F().Caption(), "Voltaris Battery Formation Simulator  ");
  }
}

TEST_F(DocumentCommandsTest, ThePlaceholderSeiScaleBecomesFourWhenTheWindowIsShown) {
  // Only the exact text 1946.44 becomes 4 when the window is shown; a value that differs in the
  // last digit is kept as typed.
  for (const char* typed : {"1946.44", "1946.45"}) {
    form_ = std::make_unique<TFormPreview>(platform_);
    form_->FormCreate();
    F().UserSetText("edAlpha", typed);
    form_->FormShow();
    EXPECT_EQ(F().Text("edAlpha"), std::string(typed) == "1946.44" ? "4" : typed);
  }
}

TEST_F(DocumentCommandsTest, LastFilesAreWrittenAtShutdownAndReloadedAtTheNextStart) {
  // A comment line, another section and an extra key in LastFiles must all survive the shutdown
  // write, which only adds the two paths.
  WriteBytes(IniFile(), "; settings\n[Claude]\nProxyURL=http://p\n\n[LastFiles]\nOther=1\n");
  Start();
  const fs::path chem = File("cell.hxchem"), pattern = File("p.hxpat");
  TJsonBase::SaveToFile(chem.string(), Chemistry("NMC622_Y", 6.25));
  TJsonBase::SaveToFile(pattern.string(), TPatternRoot::CreateDefaultSinus());
  // The two loads record their paths. Restart's FormDestroy writes them, and the new start reads
  // them back and loads both files again.
  Click("btnJsonLoad", chem);
  Click("btnJsonLoad", pattern);
  Restart();
  const TIniFile ini = TIniFile::Load(IniFile());
  EXPECT_EQ(ini.ReadString("LastFiles", "ZaruVedh"), chem.string());
  EXPECT_EQ(ini.ReadString("LastFiles", "PatPath"), pattern.string());
  EXPECT_EQ(ini.ReadString("LastFiles", "Other"), "1");
  EXPECT_EQ(ini.ReadString("Claude", "ProxyURL"), "http://p");
  EXPECT_EQ(ReadBytes(IniFile()).substr(0, 11), "; settings\n");

  EXPECT_TRUE(platform_.messages.empty()) << MessageTexts()[0];
  ASSERT_TRUE(form_->GChem);
  EXPECT_EQ(form_->GChem->FChemistry, "NMC622_Y");
  EXPECT_EQ(F().Text("edCellCapAh"), "6.25");
  EXPECT_EQ(F().Text("edChemFile"), "cell.hxchem");
  EXPECT_EQ(form_->FLastZaruVedh, chem.string());
  EXPECT_EQ(form_->docs.FLastPatPath, pattern.string());
  const Json state = form_->DumpState();
  EXPECT_EQ(state["FLastZaruVedh"], chem.string());
  EXPECT_EQ(state["FLastPatPath"], pattern.string());
  EXPECT_EQ(state["iniPath"], IniFile().string());
}

TEST_F(DocumentCommandsTest, ALastChemistryThatMovedIntoTheChemistryFolderStillLoads) {
  // The remembered path no longer exists, but a file of the same name sits in the program folder's
  // chem subfolder. A POSIX path and a Windows-style path are both tried, so the file name is
  // found behind either separator.
  const fs::path moved = dir_ / "prog" / "chem" / "moved.hxchem";
  fs::create_directories(moved.parent_path());
  TJsonBase::SaveToFile(moved.string(), Chemistry("LTO_Z", 3.5));
  for (const char* old : {"/gone/away/moved.hxchem", "C:\\Users\\me\\moved.hxchem"}) {
    WriteBytes(IniFile(), std::string("[LastFiles]\nZaruVedh=") + old + "\n");
    form_ = std::make_unique<TFormPreview>(platform_);
    Start();
    EXPECT_TRUE(platform_.messages.empty()) << old;
    EXPECT_EQ(form_->FLastZaruVedh, moved.string()) << old;
    EXPECT_EQ(F().Text("edChemFile"), "moved.hxchem");
    EXPECT_EQ(F().Text("edCellCapAh"), "3.5");
  }
}

TEST_F(DocumentCommandsTest, StartUpWithoutSettingsOrWithFilesGoneSaysNothing) {
  struct Case {
    const char* what;
    std::string ini;  // empty: no settings file
  };
  // Each case must start quietly, with the default LFP chemistry and no remembered paths.
  const Case cases[] = {{"no settings", ""},
                        {"files gone", "[LastFiles]\nZaruVedh=/gone/x.hxchem\nPatPath=/gone/p.hxpat\n"},
                        {"empty keys", "[LastFiles]\nZaruVedh=\nPatPath=\n"}};
  for (const Case& c : cases) {
    fs::remove_all(IniFile());
    if (!c.ini.empty()) WriteBytes(IniFile(), c.ini);
    form_ = std::make_unique<TFormPreview>(platform_);
    Start();
    EXPECT_TRUE(platform_.messages.empty()) << c.what;
    EXPECT_EQ(form_->FLastZaruVedh, "") << c.what;
    EXPECT_EQ(form_->docs.FLastPatPath, "") << c.what;
    ASSERT_TRUE(form_->GChem);
    EXPECT_EQ(*form_->GChem, TChemRoot::CreateDefaultLFP()) << c.what;
  }
  // A settings "file" that cannot be read is as good as none.
  fs::remove_all(IniFile());
  // A directory at the settings path cannot be read as a file; the start must still be quiet.
  fs::create_directories(IniFile());
  form_ = std::make_unique<TFormPreview>(platform_);
  Start();
  EXPECT_TRUE(platform_.messages.empty());
}

TEST_F(DocumentCommandsTest, ALastFileThatFailsIsReportedAndTheOtherStillLoads) {
  const fs::path chem = File("broken.hxchem"), pattern = File("p.hxpat");
  // A broken chemistry next to a good pattern: one error for the chemistry, and the pattern still
  // loads.
  WriteBytes(chem, "{not json");
  TJsonBase::SaveToFile(pattern.string(), TPatternRoot::CreateDefaultSinus());
  WriteBytes(IniFile(), "[LastFiles]\nZaruVedh=" + chem.string() + "\nPatPath=" + pattern.string() + "\n");
  Start();
  ASSERT_EQ(platform_.messages.size(), 1u);
  EXPECT_EQ(platform_.messages[0].kind, MessageKind::Error);
  EXPECT_EQ(form_->FLastZaruVedh, "");
  EXPECT_EQ(form_->docs.FLastPatPath, pattern.string());
  // The broken name is not written back: the next start is quiet.
  Restart();
  EXPECT_TRUE(platform_.messages.empty()) << MessageTexts()[0];
}

TEST_F(DocumentCommandsTest, ShutdownStopsARunAndWritesTheSettingsOnce) {
  Start();
  // A run is started so the shutdown has one to stop.
  F().UserClick("btnStart");
  ASSERT_TRUE(form_->IsPlaying());
  form_->FormDestroy();
  EXPECT_FALSE(form_->IsPlaying());
  EXPECT_TRUE(fs::exists(IniFile()));
  // The settings are removed after the first shutdown. A second FormDestroy and a timer tick must
  // not write them again: settings are written once, and the timer does no work after shutdown.
  fs::remove(IniFile());
  form_->FormDestroy();
  form_->PlayTimerTick();
  EXPECT_FALSE(fs::exists(IniFile()));
}

TEST_F(DocumentCommandsTest, SettingsThatCannotBeWrittenAtShutdownOnlyLeaveADebugLine) {
  std::vector<std::string> debug;
  const DebugListener saved = SetDebugListener([&](const std::string& line) { debug.push_back(line); });
  // A plain file where the settings folder should be makes the write fail. This guard overrides
  // the fixture's path for this test only, and the failure must give exactly one debug line and no
  // message box.
  WriteBytes(dir_ / "blocker", "a file, not a folder");
  EnvGuard ini("VOLTARIS_INI", (dir_ / "blocker" / "Kelvane.ini").string());
  Start();
  form_->FormDestroy();
  SetDebugListener(saved);
  EXPECT_TRUE(platform_.messages.empty());
  size_t failures = 0;
  for (const std::string& line : debug) failures += line.starts_with("Saving the last files failed: ");
  EXPECT_EQ(failures, 1u);
}

// A settings file the program cannot read as text keeps every byte at shut-down; the
// reason the last files were not saved is said once, as a debug line and in the status bar.
TEST_F(DocumentCommandsTest, AnUnreadableSettingsFileIsLeftAsItWasAtShutdown) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;
  };
  // Two byte sequences the settings reader cannot take as text; each expected reason is matched as
  // a substring of the status bar.
  const Case cases[] = {
      {"Latin-1 bytes", "[Claude]\r\nAPIKey=sk-own-key\r\n; Gr\xFC\xDF" "e\r\n", "is not UTF-8 text"},
      {"UTF-16 with an odd byte count", std::string("\xFF\xFE[\0C\0]\0x", 9), "not valid UTF-16"},
  };
  for (const Case& c : cases) {
    WriteBytes(IniFile(), c.bytes);
    std::vector<std::string> debug;
    const DebugListener saved = SetDebugListener([&](const std::string& line) { debug.push_back(line); });
    Start();
    TJsonBase::SaveToFile(File("p.hxpat").string(), TPatternRoot::CreateDefaultSinus());
    // A remembered pattern gives the shutdown something to save, so the write is really attempted.
    form_->docs.FLastPatPath = File("p.hxpat").string();
    form_->FormDestroy();
    // Called twice to show the failure is reported once, not once per shutdown call.
    form_->FormDestroy();
    SetDebugListener(saved);
    EXPECT_EQ(ReadBytes(IniFile()), c.bytes) << c.name;
    size_t said = 0;
    for (const std::string& line : debug) said += line.starts_with("Saving the last files failed: ");
    EXPECT_EQ(said, 1u) << c.name;
    const std::string bar = F().Text("FStatusBar");
    EXPECT_EQ(bar.rfind("Saving the last files failed: ", 0), 0u) << c.name << ": " << bar;
    EXPECT_NE(bar.find(c.why), std::string::npos) << c.name << ": " << bar;
    EXPECT_NE(bar.find("left as it was"), std::string::npos) << c.name << ": " << bar;
    EXPECT_TRUE(platform_.messages.empty()) << c.name;
    // The old window is released before a new one is made, so each case starts from a fresh window
    // on the same platform.
    form_.reset();
    form_ = std::make_unique<TFormPreview>(platform_);
  }
}

}  // namespace
}  // namespace voltaris
