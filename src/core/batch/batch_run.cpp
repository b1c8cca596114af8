/*
 * Runs one formation simulation on the window model with no visible window and derives its
 * results. The constructor creates the form in batch mode. Prepare checks the request, then
 * applies the session, chemistry, pattern page and control overrides as user actions. Execute
 * starts the run at top speed and ticks the headless host until playing stops. Figures,
 * MetricsJson, RunCsv and ProfileCsv then read the window's state. Each step checks the platform
 * messages posted since it began and turns the first error into TBatchRunError; a bad request
 * gives TBatchUsageError.
 */
#include "batch/batch_run.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>

#include "automation/script_runner.h"
#include "batch/file_digest.h"
#include "documents/json_mapper.h"
#include "documents/sim_validation.h"
#include "documents/text_file.h"
#include "run/run_metrics.h"
#include "workspace/chem_library.h"
#include "workspace/hx_facade.h"

namespace voltaris {

namespace {

// A requested page must be a page control whose layout parent has this name.
constexpr const char* kPatternPages = "PcParams";

// Value of an evenly sampled array (sample k at k / fs) at time t, linear between samples;
// NaN when the array is empty.
double SampledAt(const std::vector<double>& a, double fs, double t) {
  // !(fs > 0) also refuses a NaN rate.
  if (a.empty() || !(fs > 0)) return std::nan("");
  // A negative t is held at sample 0. With a = {1, 3}, fs = 2 and t = 0.25, pos is 0.5, j is 0 and
  // the result is 1 + 0.5 * 2 = 2.
  const double pos = std::max(0.0, t * fs);
  const size_t j = std::min(static_cast<size_t>(pos), a.size() - 1);
  if (j + 1 >= a.size()) return a.back();
  return a[j] + (pos - static_cast<double>(j)) * (a[j + 1] - a[j]);
}

// Reads a series with rising x at rising times: linear between points, held beyond its ends.
class SeriesCursor {
 public:
  explicit SeriesCursor(const SeriesModel* s) : s_(s) {}
  // The cursor only moves forward, so calls must come with non-decreasing t, as RunCsv's rising
  // times do.
  double At(double t) {
    if (s_ == nullptr || s_->Count() == 0) return std::nan("");
    const size_t n = s_->Count();
    while (i_ + 1 < n && s_->X(i_ + 1) <= t) ++i_;
    if (t <= s_->X(0)) return s_->Y(0);
    if (i_ + 1 >= n) return s_->Y(n - 1);
    const double x0 = s_->X(i_), x1 = s_->X(i_ + 1);
    // Two points at the same x (a step) give the later y.
    if (!(x1 > x0)) return s_->Y(i_ + 1);
    return s_->Y(i_) + (t - x0) / (x1 - x0) * (s_->Y(i_ + 1) - s_->Y(i_));
  }

 private:
  const SeriesModel* s_;
  size_t i_ = 0;
};

void AppendCell(std::string& out, double v) {
  // NaN leaves the cell empty, so a missing value is an empty CSV field.
  if (!std::isnan(v)) out += CsvNumber(v);
}

std::string MemoText(FormModel& form, const char* name) {
  const Control* memo = form.Find(name);
  if (memo == nullptr) return {};
  std::string text;
  for (const std::string& line : memo->Lines()) {
    if (!text.empty()) text += "\n";
    text += line;
  }
  return text;
}

// Letters to change, insert or delete to turn one name into the other (case ignored).
size_t NameDistance(const std::string& a, const std::string& b) {
  // Levenshtein distance kept in one row; diagonal holds the previous row's value at j - 1. "lfp"
  // against "LFP_a" gives 2.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A document's path and the SHA-256 of its bytes, null members when it cannot be read.
Json FileRecord(const std::string& path) {
  Json record{{"file", path}, {"sha256", nullptr}};
  try {
    record["sha256"] = FileSha256Hex(path);
  } catch (const std::exception&) {
    // A read failure sets both members to null, not only the hash.
    record["file"] = nullptr;
  }
  return record;
}

}  // namespace

const char* ProgramVersion() { return VOLTARIS_VERSION; }

// An exact, case-sensitive match on the display name or file stem returns the file name, and near
// is left untouched. Otherwise the result is "" and near gets up to three stems in order of
// distance; the stable sort keeps library order among ties.
std::string FindLibraryChemistry(const std::string& name, std::vector<std::string>* near) {
  std::vector<std::pair<size_t, std::string>> ranked;
  for (const TChemEntry& e : GChemLibrary.Items()) {
    const std::string base = std::filesystem::path(e.FileName).stem().string();
    if (name == e.DisplayName || name == base) return e.FileName;
    ranked.emplace_back(NameDistance(name, base), base);
  }
  if (near != nullptr) {
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    near->clear();
    for (size_t i = 0; i < ranked.size() && i < 3; ++i) near->push_back(ranked[i].second);
  }
  return {};
}

bool ChemistryIsFile(const std::string& value) {
  std::error_code ec;
  // An existing file counts first. Otherwise anything with a slash or backslash, or ending in
  // .hxchem or .json, counts as a file even when missing. Its load then fails through the window's
  // message rather than through a library lookup. "NMC811" is looked up in the library;
  // "cells/x.hxchem" is loaded as a file.
  if (std::filesystem::is_regular_file(value, ec)) return true;
  const std::string ext = std::filesystem::path(value).extension().string();
  return value.find('/') != std::string::npos || value.find('\\') != std::string::npos || ext == ".hxchem" ||
         ext == ".json";
}

const std::vector<std::string>& RunFigureNames() {
  // Must match RunFigureValues in order and length; MetricsJson pairs the two by index.
  static const std::vector<std::string> names{"SEI_nm", "t_done_min", "CE1_pct",    "Q_Ah",       "E_Wh",
                                              "Temp_max_C", "psiHX_wear", "PsiHX_time", "Perf", "HxFactor"};
  return names;
}

std::vector<double> RunFigureValues(const TRunFigures& f) {
  return {f.SEI_nm, f.t_done_min, f.CE1_pct, f.Q_Ah, f.E_Wh, f.Temp_max_C, f.psiHX_wear, f.PsiHX_time, f.Perf, f.HxFactor};
}

TBatchRun::TBatchRun() {
  // Set before FormCreate and FormShow so both run with it already on.
  form_.FBatchStartup = true;
  form_.FormCreate();
  form_.FormShow();
}

void TBatchRun::CheckRequest(const TBatchRequest& request) const {
  // Only looks; Find needs the non-const form. Override values are not checked here; Prepare's
  // "set" checks them.
  FormModel& form = const_cast<TFormPreview&>(form_).Form();
  if (!request.page.empty()) {
    const Control* p = form.Find(request.page);
    if (p == nullptr || p->Kind() != ControlKind::Page || p->Layout().parent != kPatternPages)
      throw TBatchUsageError("unknown pattern page: " + request.page);
  }
  if (!request.chemistry.empty() && !ChemistryIsFile(request.chemistry)) {
    std::vector<std::string> near;
    if (FindLibraryChemistry(request.chemistry, &near).empty()) {
      std::string names;
      for (const std::string& n : near) names += (names.empty() ? "" : ", ") + n;
      throw TBatchUsageError("unknown chemistry: " + request.chemistry +
                             (names.empty() ? " (the chemistry library is empty)" : " (nearest in the library: " + names + ")"));
    }
  }
  for (const auto& [name, value] : request.overrides) {
    const Control* c = form.Find(name);
    if (c == nullptr) throw TBatchUsageError("unknown control: " + name);
    if (c->Kind() != ControlKind::Edit && c->Kind() != ControlKind::Combo && c->Kind() != ControlKind::Trackbar)
      throw TBatchUsageError(name + " is not an edit, combo box or trackbar");
  }
}

void TBatchRun::WriteReport(const std::string& dir) {
  const std::filesystem::path file = std::filesystem::path(dir) / "report.pdf";
  // Messages from before the export are not counted by FailOnMessage.
  const size_t mark = platform_.messages.size();
  // Queued before the click so the export's save dialog receives this path.
  platform_.QueueDialogAnswer(file.string());
  form_.Form().UserClick("btnPdfExport");
  FailOnMessage(mark);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    // No file and no error message: the last message, or a generic text when none was posted.
    const std::string why = platform_.messages.size() > mark ? platform_.messages.back().text : "no report was written";
    throw TBatchRunError("The formation report could not be written: " + why);
  }
}

void TBatchRun::FailOnMessage(size_t from) const {
  // Only errors fail; the first one from `from` on is thrown, and other kinds pass.
  for (size_t i = from; i < platform_.messages.size(); ++i)
    if (platform_.messages[i].kind == MessageKind::Error) throw TBatchRunError(platform_.messages[i].text);
}

// The order gives later steps precedence: the session sets the whole form, the chemistry then
// replaces the session's, and the overrides come last so they win over both.
void TBatchRun::Prepare(const TBatchRequest& request) {
  CheckRequest(request);
  FormModel& form = form_.Form();
  const size_t mark = platform_.messages.size();
  // The session through the window's own loader: its message is the run's failure. It
  // does not become the workspace's recent session.
  sessionFile_ = THxFacade::ResolvePath(kSeedSessionFile);
  if (!request.sessionFile.empty()) {
    form.RunEvent([&] { THxFacade::ImportSessionFromFile(request.sessionFile, false); });
    FailOnMessage(mark);
    sessionFile_ = THxFacade::ResolvePath(request.sessionFile);
  }
  // The chemistry as the window's Load Json of a chemistry document or its library list
  // takes it; the panel's entries follow it, and the overrides below may change them.
  if (!request.chemistry.empty()) {
    const std::string file =
        ChemistryIsFile(request.chemistry) ? request.chemistry : FindLibraryChemistry(request.chemistry);
    form.RunEvent([&] { form_.UseChemDocument(file); });
    FailOnMessage(mark);
  }
  if (!request.page.empty()) {
    form.UserSetPage(kPatternPages, request.page);
    FailOnMessage(mark);
  }
  // Each override is the automation's "set": the control's change handler runs.
  HeadlessHost host(form_, platform_);
  ScriptRunner runner(form_, platform_, host);
  for (const auto& [name, value] : request.overrides) {
    try {
      // The value follows the name after one space exactly as given; a script error is a usage
      // error of the request.
      runner.RunLine("set " + name + " " + value);
    } catch (const ScriptError& e) {
      throw TBatchUsageError(e.what());
    }
    FailOnMessage(mark);
  }
}

void TBatchRun::Execute(const Progress& progress) {
  FormModel& form = form_.Form();
  const size_t mark = platform_.messages.size();
  // As fast as the machine allows: the fastest play speed, the virtual clock never waits.
  form.UserSetPosition("tbSpeed", form.Get("tbSpeed").Maximum());
  form.UserClick("btnStart");
  FailOnMessage(mark);
  // A Start refused without an error message still fails here.
  if (!form_.IsPlaying()) throw TBatchRunError("The run did not start.");
  // The live half leaves FSimOut alone until the end, where the metrics read it first.
  const std::vector<double>& T = form_.FSimOut.T_C;
  // Taken right after Start, before any tick. The temperature falls back to 25.0 when there is no
  // temperature series.
  metricsSei_ = {form_.FSimOut.psiHX_wear, form_.FSimOut.PsiHX_time,
                 T.empty() ? 25.0 : *std::max_element(T.begin(), T.end())};
  HeadlessHost host(form_, platform_);
  for (int tick = 0; form_.IsPlaying(); ++tick) {
    host.Tick();
    FailOnMessage(mark);
    // Progress every 64 ticks as the fraction of simulated time, clamped to 0..1. It is skipped
    // while the total time is not positive.
    if (progress && tick % 64 == 0 && form_.FTotalSecs > 0) progress(std::clamp(form_.FSimT / form_.FTotalSecs, 0.0, 1.0));
  }
  FailOnMessage(mark);
  // 1.0 is always reported at the end, even when no tick reported.
  if (progress) progress(1.0);
}

TRunFigures TBatchRun::Figures() const {
  const TFormPreview& w = form_;
  const TPdfMetrics& m = w.FLastMetrics;
  TRunFigures f;
  f.SEI_nm = m.SEI_nm;
  // A run whose SEI never stabilised has no stabilisation time (the record holds a
  // negative or zero one): missing, never a value.
  f.t_done_min = m.t_done_min > 0 ? m.t_done_min : std::nan("");
  f.CE1_pct = m.CE1_pct;
  f.Q_Ah = m.Q_Ah;
  f.E_Wh = m.E_Wh;
  f.Temp_max_C = m.Temp_max_C;  // the run's temperature, as the memo, chart and report show it
  f.psiHX_wear = metricsSei_.psiHX_wear;
  f.PsiHX_time = metricsSei_.PsiHX_time;
  // Uses the wear captured right after Start, as figures 7 and 8 do.
  f.Perf = FormationPerf(m.SOC_pct, m.SEI_nm, w.FChemP.x0_nm, w.FChemP.xTarget_nm, metricsSei_.psiHX_wear);
  f.HxFactor = m.HxFactor;
  return f;
}

Json TBatchRun::MetricsJson() const {
  const TFormPreview& w = form_;
  const TSimOutputs& o = w.FSimOut;
  FormModel& form = const_cast<TFormPreview&>(form_).Form();
  Json figures = Json::object();
  const std::vector<double> values = RunFigureValues(Figures());
  // Pairs names and values by index, so both lists must keep the same order.
  for (size_t i = 0; i < values.size(); ++i) figures[RunFigureNames()[i]] = values[i];
  Json sei{{"t_done_s", o.t_done_s},     {"psiHX_wear", o.psiHX_wear}, {"PsiHX_time", o.PsiHX_time},
           {"S_form", o.S_form},         {"I_rms_A", o.I_rms_A},       {"I_pk_A", o.I_pk_A},
           {"CE1_pct", o.CE1_pct},       {"Q_Ah", o.Q_Ah},             {"E_Wh", o.E_Wh},
           {"samples", o.SEI_nm.size()}, {"fs_Hz", w.FSimOutFs}};
  // The session as export writes it, from the window's inputs of this run.
  const std::string sessionText = TJsonBase::ToJsonText(THxFacade::BuildSimFromUI());
  // Skips a leading UTF-8 byte-order mark (three bytes) before parsing, since the exported text
  // may begin with one.
  Json session = Json::parse(sessionText.substr(sessionText.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0));
  // What the run was made from: the chemistry file the run read (the seed LFP document
  // unless one was named; null when it read none and took the built-in set).
  const std::string chemFile = w.FLastZaruVedh.empty() ? THxFacade::ResolvePath(kSeedChemFile) : w.FLastZaruVedh;
  Json chemistry = FileRecord(chemFile);
  // Without a chemistry loaded for the run, both members are null whatever the file lookup found.
  if (!w.FRunChemLoaded) chemistry = Json{{"file", nullptr}, {"sha256", nullptr}};
  // The name is null when no chemistry object exists.
  chemistry["name"] = w.GChem ? Json(w.GChem->FChemistry) : Json(nullptr);
  return Json{{"program", {{"name", "voltaris-cli"}, {"version", ProgramVersion()}}},
              {"chemistry", std::move(chemistry)},
              {"session_file", FileRecord(sessionFile_)},
              {"metrics", w.LastMetricsJson()},
              {"figures", std::move(figures)},
              {"sei_simulation", std::move(sei)},
              {"memos",
               {{"MemoChemMetrics", MemoText(form, "MemoChemMetrics")},
                {"MemoSimStats1", MemoText(form, "MemoSimStats1")},
                {"MemoSimStats2", MemoText(form, "MemoSimStats2")}}},
              {"warnings", w.FLastMetrics.Warnings},
              {"session", std::move(session)}};
}

std::string TBatchRun::RunCsv() const {
  const TFormPreview& w = form_;
  const double fs = w.FChemFs > 0 ? w.FChemFs : 1.0;
  const double total = std::max(w.FTotalSecs, 0.0);
  // Rows for t = 0 through t = total inclusive. The 1e-9 keeps a product just below a whole number
  // from losing its last row. With total 3600 s and fs 1 Hz that is 3601 rows.
  const size_t n = static_cast<size_t>(std::floor(total * fs + 1e-9)) + 1;
  const TSimOutputs& o = w.FSimOut;
  SeriesCursor current(w.FSerSimI), voltage(w.FSerSimV);
  std::string out = "t_s,I_A,V_V,SEI_nm,T_C,SOC_pct\n";
  out.reserve(out.size() + n * 64);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / fs;
    out += CsvNumber(t);
    for (double v : {current.At(t), voltage.At(t), SampledAt(o.SEI_nm, w.FSimOutFs, t), SampledAt(o.T_C, w.FSimOutFs, t),
                     SampledAt(o.SOC, w.FSimOutFs, t) * 100.0}) {
      out += ',';
      AppendCell(out, v);
    }
    out += '\n';
  }
  return out;
}

std::string TBatchRun::ProfileCsv() const {
  const TFormPreview& w = form_;
  std::string out = "t_s,I_A\n";
  out.reserve(out.size() + w.FWave.size() * 24);
  for (size_t i = 0; i < w.FWave.size(); ++i) {
    // One row per generated wave sample, with the time from its index at the wave's rate.
    out += CsvNumber(static_cast<double>(i) / w.FFs);
    out += ',';
    out += CsvNumber(w.FWave[i]);
    out += '\n';
  }
  return out;
}

void TBatchRun::WriteOutputs(const std::string& dir) const {
  // Indented by 2 without escaping non-ASCII; invalid UTF-8 is replaced rather than making the
  // dump throw.
  WriteFileReplacing(dir + "/metrics.json", MetricsJson().dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
  WriteFileReplacing(dir + "/run.csv", RunCsv());
  WriteFileReplacing(dir + "/profile.csv", ProfileCsv());
}

// Outputs and the report are not written here. The caller uses the returned run for that, and an
// exception from Prepare or Execute destroys the run and propagates.
std::unique_ptr<TBatchRun> RunFormation(const TBatchRequest& request, const TBatchRun::Progress& progress) {
  auto run = std::make_unique<TBatchRun>();
  run->Prepare(request);
  run->Execute(progress);
  return run;
}

}  // namespace voltaris
