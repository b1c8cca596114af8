/*
 * Carries run inputs between the window's controls, the TUiSnapshot record and a session document
 * (TSimRoot). GetUiSnapshot reads the controls, putting a fallback in place of any control that is
 * missing or of the wrong kind, and fills some fields from fixed constants. BuildSimFromSnapshot
 * turns a snapshot into a validated session with one CC step and one CV-lite step.
 * MakeSnapshotFromSim goes back the other way, and ApplyUiSnapshot writes a snapshot into the
 * controls, skipping any control the window lacks. SimToUI writes only the timebase and limits.
 */
#include "workspace/ui_snapshot.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/number_format.h"
#include "common/timebase.h"
#include "documents/json_values.h"
#include "documents/sim_validation.h"

namespace voltaris {

namespace {

// The shape used when a shape combo is missing or has no valid selection, and the default shape of
// DefaultUiSnapshot.
constexpr std::string_view kShapeFallback = "linear";
// Values stored in every snapshot read from the window; no control is read for them.
constexpr double kFixedVMaxV = 5.0;
constexpr double kFixedTMaxC = 55;
constexpr double kFixedCVLiteHystmV = 15;
constexpr double kFixedCVVoltage = 3.6;
// The CC and CV steps split the run between them, and the two shares sum to 1. A 60-minute total
// (3600 s) gives 2160 s of CC and 1440 s of CV.
constexpr double kCCShareOfRun = 0.6;
constexpr double kCVShareOfRun = 0.4;

// The control of that name and kind, or nullptr when the window has none.
Control* FindKind(FormModel& form, std::string_view name, ControlKind kind) {
  // A control of another kind under the same name counts as missing, so every reader falls back
  // and every writer skips it.
  Control* c = form.Find(name);
  return c != nullptr && c->Kind() == kind ? c : nullptr;
}

// A typed number, or `fallback` when the edit is missing, unreadable or not finite (a
// value no document could store).
double ReadNumber(FormModel& form, std::string_view name, double fallback) {
  const Control* c = FindKind(form, name, ControlKind::Edit);
  if (c == nullptr) return fallback;
  const double v = c->Number(fallback);
  // NaN and infinities are caught here, after Number has already used `fallback` for text it
  // cannot read.
  return std::isfinite(v) ? v : fallback;
}

bool ReadChecked(FormModel& form, std::string_view name) {
  const Control* c = FindKind(form, name, ControlKind::Check);
  // A missing check box reads as unchecked.
  return c != nullptr && c->Checked();
}

std::string ReadText(FormModel& form, std::string_view name) {
  const Control* c = FindKind(form, name, ControlKind::Edit);
  return c != nullptr ? c->Text() : std::string();
}

std::string SelectedItem(FormModel& form, std::string_view name) {
  const Control* c = FindKind(form, name, ControlKind::Combo);
  if (c == nullptr) return std::string(kShapeFallback);
  const int i = c->ItemIndex();
  // ItemIndex is -1 when nothing is selected; that case and an index past the list both give the
  // fallback shape.
  if (i < 0 || i >= static_cast<int>(c->Items().size())) return std::string(kShapeFallback);
  return c->Items()[static_cast<size_t>(i)];
}

// The current ramp check box: "chkIRamp", or "chkRamp" in a window without it.
std::string_view CurrentRampCheck(FormModel& form) {
  return FindKind(form, "chkIRamp", ControlKind::Check) != nullptr ? "chkIRamp" : "chkRamp";
}

// The writers silently skip absent controls, so the field is lost for a window without that
// control.
void WriteText(FormModel& form, std::string_view name, const std::string& text) {
  if (FindKind(form, name, ControlKind::Edit) != nullptr) form.SetText(name, text);
}

void WriteNumber(FormModel& form, std::string_view name, double value, std::string_view pattern = "0.###") {
  if (FindKind(form, name, ControlKind::Edit) != nullptr) form.SetText(name, FormatFloat(pattern, value));
}

void WriteChecked(FormModel& form, std::string_view name, bool checked) {
  if (FindKind(form, name, ControlKind::Check) != nullptr) form.SetChecked(name, checked);
}

// The shape lists' earlier spellings of their items, as older sessions store them.
constexpr std::pair<std::string_view, std::string_view> kEarlierShapeSpellings[] = {
    {"Parapolik", "Parabolic"},
    {"Logaritmic", "Logarithmic"},
};

// The index of the item equal to `text` ignoring case, or -1.
int ItemIndexOf(const Control& c, std::string_view text) {
  // Linear scan; with duplicate items the first match wins.
  for (size_t i = 0; i < c.Items().size(); ++i)
    if (SameTextIgnoringCase(c.Items()[i], text)) return static_cast<int>(i);
  return -1;
}

// Selects the item equal to `shape` ignoring case, an earlier spelling selecting its item
// ("Parapolik" the item "Parabolic", and the other way round); the first item when the shape is empty or matches
// none; nothing when the list is empty.
void SelectShape(FormModel& form, std::string_view name, std::string_view shape) {
  const Control* c = FindKind(form, name, ControlKind::Combo);
  if (c == nullptr || c->Items().empty()) return;
  int index = shape.empty() ? -1 : ItemIndexOf(*c, shape);
  // Both directions are tried, so old and new lists both work. For example, "Parapolik" against
  // items {"Linear", "Parabolic"} finds nothing directly, then the first pair maps it to
  // "Parabolic" at index 1.
  for (const auto& [earlier, now] : kEarlierShapeSpellings) {
    if (index < 0 && SameTextIgnoringCase(shape, earlier)) index = ItemIndexOf(*c, now);
    if (index < 0 && SameTextIgnoringCase(shape, now)) index = ItemIndexOf(*c, earlier);  // a list of the earlier items
  }
  // An index still at -1 becomes 0, which selects the first item.
  form.SetItemIndex(name, std::max(index, 0));
}

}  // namespace

TUiSnapshot DefaultUiSnapshot() {
  TUiSnapshot s;
  // The two step durations of 1800 s add up to the 3600 s total. DefaultsFile stays empty, as in
  // GetUiSnapshot.
  s.FsHz = 1000;
  s.TTotalS = 3600;
  s.IMaxA = 120;
  s.VMaxV = 4.2;
  s.TMaxC = 55;
  s.CVLiteHyst_mV = 15;
  s.CC_A = 60;
  s.CC_DurS = 1800;
  s.CV_V = 3.6;
  s.CV_DurS = 1800;
  s.VRampShape = kShapeFallback;
  // Vt copies the voltage limit just set, so it is 4.2.
  s.Vt = s.VMaxV;
  s.IRampShape = kShapeFallback;
  s.PatternFile = kSeedPatternFile;
  s.ChemFile = kSeedChemFile;
  s.DefaultsFile = kSeedDefaultsFile;
  s.CalFile = kSeedCalFile;
  return s;
}

double TotalMinutesFromUI(FormModel& form, double fallback) {
  // The edit named "EdTotalMs" is read as minutes. Zero, a negative value or an unreadable value
  // gives `fallback`, so a "0" in the window still yields 60 minutes (3600 s) in GetUiSnapshot.
  const double minutes = ReadNumber(form, "EdTotalMs", fallback);
  return minutes > 0 ? minutes : fallback;
}

TUiSnapshot GetUiSnapshot(FormModel& form, std::string_view lastChemPath) {
  // Field by field in record order: the step durations use the total just computed and
  // the target voltage falls back to the voltage limit just set.
  TUiSnapshot s;
  // The edit holds a response time in milliseconds and is converted to a rate. A missing edit
  // counts as 10 ms.
  s.FsHz = RespMsToFsHz(ReadNumber(form, "edtFs", 10));
  s.TTotalS = TotalMinutesFromUI(form, 60) * 60;
  // The current limit and the CC current come from the same edit, so they are always equal in a
  // snapshot read from the window.
  s.IMaxA = ReadNumber(form, "EdSineMax", 2);
  s.VMaxV = kFixedVMaxV;
  s.TMaxC = kFixedTMaxC;
  s.CVLiteHyst_mV = kFixedCVLiteHystmV;
  s.CC_A = ReadNumber(form, "EdSineMax", 2);
  s.CC_DurS = kCCShareOfRun * s.TTotalS;
  s.CV_V = kFixedCVVoltage;
  s.CV_DurS = kCVShareOfRun * s.TTotalS;
  s.VRampEnabled = ReadChecked(form, "chkVRamp");
  s.VRampShape = SelectedItem(form, "cbVShape");
  s.V0 = ReadNumber(form, "edtV0", 0);
  // Falls back to the 5.0 V limit set above, so this line must stay after the VMaxV assignment.
  s.Vt = ReadNumber(form, "edtVt", s.VMaxV);
  s.VRampUpS = ReadNumber(form, "edtVRU", 0);
  s.VRampDownS = ReadNumber(form, "edtVRD", 0);
  s.IRampEnabled = ReadChecked(form, CurrentRampCheck(form));
  s.IRampShape = SelectedItem(form, "cbIShape");
  s.IRampUpS = ReadNumber(form, "edtRU", 0);
  s.IRampDownS = ReadNumber(form, "edtRD", 0);
  s.VStepText = ReadText(form, "edtVsteps");
  s.IStepText = ReadText(form, "edtIStep");
  s.PatternFile = kSeedPatternFile;
  // The last chemistry file loaded wins over the seed chemistry file.
  s.ChemFile = lastChemPath.empty() ? std::string(kSeedChemFile) : std::string(lastChemPath);
  // DefaultsFile stays empty: normalisation names the seed rig defaults.
  s.CalFile = kSeedCalFile;
  return s;
}

void ApplyUiSnapshot(FormModel& form, const TUiSnapshot& s) {
  WriteNumber(form, "edtFs", FsHzToRespMs(s.FsHz));
  // Seconds go back to minutes, so 3600 becomes 60. A total that is not positive is written as 0.
  WriteNumber(form, "EdTotalMs", s.TTotalS > 0 ? s.TTotalS / 60 : 0.0);
  WriteNumber(form, "EdSineMax", s.IMaxA);
  // The CC current, the voltage limit and the file names are not written. A later GetUiSnapshot
  // rebuilds CC_A from the IMaxA written here.
  WriteNumber(form, "edtImax", s.IMaxA);
  WriteNumber(form, "edTempmax", s.TMaxC);
  WriteChecked(form, "chkVRamp", s.VRampEnabled);
  SelectShape(form, "cbVShape", s.VRampShape);
  WriteNumber(form, "edtV0", s.V0);
  WriteNumber(form, "edtVt", s.Vt);
  WriteNumber(form, "edtVRU", s.VRampUpS);
  WriteNumber(form, "edtVRD", s.VRampDownS);
  WriteChecked(form, CurrentRampCheck(form), s.IRampEnabled);
  SelectShape(form, "cbIShape", s.IRampShape);
  WriteNumber(form, "edtRU", s.IRampUpS);
  WriteNumber(form, "edtRD", s.IRampDownS);
  WriteText(form, "edtVsteps", s.VStepText);
  WriteText(form, "edtIStep", s.IStepText);
}

TSimRoot BuildSimFromSnapshot(const TUiSnapshot& u) {
  TSimRoot s = TSimRoot::CreateV11();
  *s.FRefs = {.FPatternFile = u.PatternFile,
              .FChemFile = u.ChemFile,
              .FDefaultsFile = u.DefaultsFile,
              .FCalFile = u.CalFile};
  s.FMeta->FVstepText = u.VStepText;
  s.FMeta->FIstepText = u.IStepText;

  s.FTimebase->FFsHz = u.FsHz;
  s.FTimebase->FTTotalS = u.TTotalS;
  *s.FLimits = {.FImaxA = u.IMaxA, .FVmaxV = u.VMaxV, .FTmaxC = u.TMaxC};
  s.FTargets->FCVLiteHystmV = u.CVLiteHyst_mV;

  TSimRampConfig& vr = *s.FVoltageRamp;
  vr.FEnabled = u.VRampEnabled;
  vr.FStep = u.VRampStep;
  // An empty shape keeps whatever shape CreateV11 gives the ramp.
  if (!u.VRampShape.empty()) vr.FShape = u.VRampShape;
  vr.FStartValue = u.V0;
  vr.FTargetValue = u.Vt;
  vr.FRampUpS = u.VRampUpS;
  vr.FRampDownS = u.VRampDownS;

  TSimRampConfig& ir = *s.FCurrentRamp;
  ir.FEnabled = u.IRampEnabled;
  ir.FStep = u.IRampStep;
  if (!u.IRampShape.empty()) ir.FShape = u.IRampShape;
  // The current ramp always starts at 0 and rises to the CC current, whatever the snapshot's own
  // ramp values are.
  ir.FStartValue = 0;
  ir.FTargetValue = u.CC_A;
  ir.FRampUpS = u.IRampUpS;
  ir.FRampDownS = u.IRampDownS;

  *s.FSteps->FCurrent = {
      {.FIMode = "CC", .FIValueA = u.CC_A, .FDurationS = u.CC_DurS},
      {.FIMode = "CV-lite", .FIValueA = 0, .FVTargetV = u.CV_V, .FHystmV = u.CVLiteHyst_mV,
       .FDurationS = u.CV_DurS},
  };
  // Validation errors propagate; the facade's BuildSimFromUI passes them on to its callers.
  ValidateSimOrRaise(&s);
  return s;
}

TUiSnapshot MakeSnapshotFromSim(const TSimRoot* sim) {
  TUiSnapshot u;
  // A null session gives a default-constructed snapshot, not DefaultUiSnapshot.
  if (sim == nullptr) return u;
  const TSimRoot& s = *sim;
  // Each section is optional, and an absent section leaves those snapshot fields at their
  // defaults.
  if (s.FRefs) {
    u.PatternFile = s.FRefs->FPatternFile;
    u.ChemFile = s.FRefs->FChemFile;
    u.DefaultsFile = s.FRefs->FDefaultsFile;
    u.CalFile = s.FRefs->FCalFile;
  }
  if (s.FMeta) {
    u.VStepText = s.FMeta->FVstepText;
    u.IStepText = s.FMeta->FIstepText;
  }
  if (s.FTimebase) {
    u.FsHz = s.FTimebase->FFsHz;
    u.TTotalS = s.FTimebase->FTTotalS;
  }
  if (s.FLimits) {
    u.IMaxA = s.FLimits->FImaxA;
    u.VMaxV = s.FLimits->FVmaxV;
    u.TMaxC = s.FLimits->FTmaxC;
  }
  if (s.FTargets) u.CVLiteHyst_mV = s.FTargets->FCVLiteHystmV;
  if (s.FVoltageRamp) {
    const TSimRampConfig& vr = *s.FVoltageRamp;
    u.VRampEnabled = vr.FEnabled;
    u.VRampStep = vr.FStep;
    u.VRampShape = vr.FShape;
    u.V0 = vr.FStartValue;
    u.Vt = vr.FTargetValue;
    u.VRampUpS = vr.FRampUpS;
    u.VRampDownS = vr.FRampDownS;
  }
  if (s.FCurrentRamp) {
    // The current ramp's start and target follow from the CC step, not the other way.
    const TSimRampConfig& ir = *s.FCurrentRamp;
    u.IRampEnabled = ir.FEnabled;
    u.IRampStep = ir.FStep;
    u.IRampShape = ir.FShape;
    u.IRampUpS = ir.FRampUpS;
    u.IRampDownS = ir.FRampDownS;
  }
  if (s.FSteps && s.FSteps->FCurrent) {
    // A later step of the same kind overwrites an earlier one.
    for (const TCurrentStep& step : *s.FSteps->FCurrent) {
      if (SameTextIgnoringCase(step.FIMode, "CC")) {
        u.CC_A = step.FIValueA;
        u.CC_DurS = step.FDurationS;
      } else if (SameTextIgnoringCase(step.FIMode, "CV-lite") || SameTextIgnoringCase(step.FIMode, "CV")) {
        u.CV_V = step.FVTargetV;
        u.CV_DurS = step.FDurationS;
        // The step's hysteresis is used only when the targets section gave none above zero. A NaN
        // also fails this test.
        if (!(u.CVLiteHyst_mV > 0)) u.CVLiteHyst_mV = step.FHystmV;
      }
    }
  }
  return u;
}

// Writes the sample-rate edit and the limit edits only. `totalSecs` changes only when the session
// has a timebase. The voltage limit goes into the edit named "edtVt".
void SimToUI(FormModel& form, const TSimRoot* sim, double& totalSecs) {
  if (sim == nullptr) return;
  if (sim->FTimebase) {
    WriteNumber(form, "edtFs", FsHzToRespMs(sim->FTimebase->FFsHz));
    totalSecs = sim->FTimebase->FTTotalS;
  }
  if (sim->FLimits) {
    WriteNumber(form, "edtImax", sim->FLimits->FImaxA);
    WriteNumber(form, "edtVt", sim->FLimits->FVmaxV);
    // Temperature is formatted with at most two decimals, against three for the other edits.
    WriteNumber(form, "edTempmax", sim->FLimits->FTmaxC, "0.##");
  }
}

}  // namespace voltaris
