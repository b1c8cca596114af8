/*
 * Drives the SEI 3D tab: after a run it averages the simulated current to one-second means, runs
 * the SEI growth and spatial models, and keeps recent results, dropping the oldest once
 * kHistoryMax are held. The newest result is drawn as a Plotly surface in an embedded browser, and
 * every kept result is drawn as a line on a 2D profile chart. InitSEI3DPage must run first
 * (UpdateSEI3DPage calls it when needed): it styles the chart, writes the Plotly bundle and a page
 * to temp folders and starts the browser. The browser's creation callback navigates to that page
 * and arms a timer, fed by AdvanceEdge3DTimer, so a result computed earlier is still drawn.
 * FPlotlyReady, FSEI3DReady and FPlotlyTempDir gate the scripts sent to the page, and CapturePng
 * pumps platform events until OnEdgeSEI3DMessage hands back an image answer, which is then decoded
 * as a base64 PNG.
 */
#include "window/sei3d_view.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/base64.h"
#include "common/number_format.h"
#include "documents/text_file.h"
#include "run/run_metrics.h"
#include "window/form_preview.h"

namespace voltaris {

namespace fs = std::filesystem;

namespace {

// Colours of the profile chart set in InitSEI3DPage; kMeanLine is the dashed mean series added by
// UpdateSEI3DProfileChart.
constexpr Rgb kChartBack{0x1A, 0x1A, 0x1A};
constexpr Rgb kChartText{0xC0, 0xC0, 0xC0};
constexpr Rgb kChartGrid{0x30, 0x30, 0x30};
constexpr Rgb kMeanLine{0x80, 0x80, 0x80};
// Shown until the first run, when UpdateSEI3DProfileChart writes a title naming the pattern or the
// count; ResetMemory puts back kProfileResetTitle.
constexpr const char* kProfileTitle = "SEI(x) Final Profile — pattern comparison (each run adds a line)";
constexpr const char* kProfileResetTitle = "SEI(x) Final Profile — pattern comparison";
// Title of the placeholder surface drawn when the page loads and again after ResetMemory.
constexpr const char* kPageTitle = "Run simulation to see SEI 3D surface";

// "%.<decimals>f" with "." whatever the user's locale: numbers a script reads.
std::string Fixed(double v, int decimals) {
  // A fixed-notation double can need over 300 digits before the point (the largest is about
  // 1.8e308), so the buffer holds that plus the few decimals asked for here.
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  // If the text does not fit, "0" is written so the generated script still has a number there.
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

// "[" values joined by "," "]".
template <class Range, class Format>
std::string JsArray(const Range& values, Format format) {
  // An empty range gives "[]".
  std::string s = "[";
  bool first = true;
  for (const auto& v : values) {
    if (!first) s += ',';
    first = false;
    // Each element goes through format, e.g. {0.5, 1} with Fixed(v, 4) gives "[0.5000,1.0000]".
    s += format(v);
  }
  s += ']';
  return s;
}

// A single-quoted script string: inner single quotes doubled.
std::string SingleQuoted(const std::string& text) {
  std::string s = "'";
  for (char c : text) {
    if (c == '\'') s += '\'';
    s += c;
  }
  s += '\'';
  return s;
}

// Reads the whole file as raw bytes; a file that cannot be opened, or a read that leaves the
// stream bad, throws runtime_error, which ExtractPlotlyToTemp catches and reports in the memo.
std::string ReadBinaryFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + file.string());
  return bytes;
}

// The current as one-second means: the spatial model takes its samples one second apart,
// so a faster waveform is averaged (charge kept) to 1 Hz; 1 Hz or slower stays as it is.
std::vector<double> OneSecondMeans(const std::vector<double>& wave, double fs) {
  // The rate is rounded to whole samples per second, e.g. 9.6 Hz gives blocks of 10.
  const double perSecond = std::nearbyint(fs);
  // The negated test also catches NaN, so a rate of NaN, infinity or at most 1 (after rounding)
  // returns the waveform unchanged.
  if (!(perSecond > 1) || !std::isfinite(perSecond)) return wave;
  const size_t k = static_cast<size_t>(perSecond);
  std::vector<double> out;
  out.reserve(wave.size() / k + 1);
  // Each block of k samples becomes one mean, e.g. 25 samples at 10 Hz give 3 values, from blocks
  // of 10, 10 and 5.
  for (size_t i = 0; i < wave.size(); i += k) {
    const size_t end = std::min(wave.size(), i + k);
    double sum = 0.0;
    for (size_t j = i; j < end; ++j) sum += wave[j];
    // Dividing by the block's own length keeps a short last block a true mean rather than a
    // diluted sum.
    out.push_back(sum / static_cast<double>(end - i));
  }
  return out;
}

// The page folders this process made, removed when it ends (by the process that made
// them only: a forked child leaves its parent's page alone).
class TPageFolders {
 public:
  // Guarded by mutex_; a folder added twice is listed once, so it is removed once.
  void Add(const fs::path& dir) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(dirs_.begin(), dirs_.end(), dir) == dirs_.end()) dirs_.push_back(dir);
  }
  // Runs during static destruction at exit; failures are ignored through the error_code, so
  // nothing throws while the program ends.
  ~TPageFolders() {
    if (::getpid() != owner_) return;
    for (const fs::path& dir : dirs_) {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  }

 private:
  std::mutex mutex_;
  std::vector<fs::path> dirs_;
  // Taken when the object is built; a forked child inherits the object with this value but has a
  // different process id, so its destructor returns early.
  const pid_t owner_ = ::getpid();
};

// A function-local static, built on first call (thread-safe under C++11) and destroyed at exit,
// which is when its destructor removes the folders.
TPageFolders& PageFolders() {
  static TPageFolders folders;
  return folders;
}

// The page folder of this process: "VoltarisSEI3D-<process id>", so two programs running
// at once never write over each other's page.
fs::path ProcessPageFolder(const fs::path& temp) {
  // E.g. process 4321 gets temp/<kPageFolder>-4321.
  return temp / (std::string(TSEI3DView::kPageFolder) + "-" + std::to_string(::getpid()));
}

// Page folders of processes that ended without removing theirs (killed, crashed).
void RemoveAbandonedPageFolders(const fs::path& temp) {
  const std::string prefix = std::string(TSEI3DView::kPageFolder) + "-";
  std::error_code ec;
  // Any error while listing the temp folder ends the loop quietly.
  for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Requires the prefix and at least one more character, so the shared bundle folder, named
    // kPageFolder with no dash, is never taken as a page folder.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    // At most 9 digits, so std::stol cannot overflow and the value fits a 32-bit pid_t; names with
    // any other character after the dash are skipped.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::stol(digits);
    // Skips this process's own folder and pid 0, for which kill would address the process group
    // instead of one process.
    if (pid <= 0 || pid == ::getpid()) continue;
    // Signal 0 only checks that the process exists; only ESRCH (no such process) removes the
    // folder, so EPERM (alive, another user) keeps it.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      std::error_code removeError;
      fs::remove_all(it->path(), removeError);
    }
  }
}

// False for a missing, non-regular or zero-length file; the last ec check rejects the error value
// that file_size returns when it fails.
bool NonEmptyFile(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 0 && !ec;
}

}  // namespace

// Keeps a reference, so the form must outlive the view and the callbacks it registers with this.
TSEI3DView::TSEI3DView(TFormPreview& form) : form_(form) {}

// Does nothing when the form has no memo control.
void TSEI3DView::MemoLine(const std::string& line) {
  FormModel& f = form_.Form();
  if (f.Find(kMemo) != nullptr) f.AddLine(kMemo, line);
}

// ---- Page texts ----

std::string TSEI3DView::FileUrl(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  // "C:/..." follows "file:///" directly; a POSIX path brings its own first slash.
  if (!p.empty() && p.front() == '/') p.erase(0, 1);
  return "file:///" + p;
}

// A one-point surface keeps the dark 3D scene and its title on screen with no data; function is
// Plotly.newPlot when the page loads and Plotly.react when clearing, and title goes inside double
// quotes as given.
std::string TSEI3DView::PlaceholderPlot(const std::string& function, const std::string& title) {
  return function + "(\"plot\"," + "[{type:\"surface\",x:[0],y:[0],z:[[5]],showscale:false}]," +
         "{paper_bgcolor:\"#111\"," + "title:{text:\"" + title + "\"," + "font:{color:\"#666\",size:12}}," +
         "scene:{bgcolor:\"#1a1a1a\"," + "xaxis:{gridcolor:\"#333\",tickfont:{color:\"#aaa\"}}," +
         "yaxis:{gridcolor:\"#333\",tickfont:{color:\"#aaa\"}}," +
         "zaxis:{gridcolor:\"#333\",tickfont:{color:\"#aaa\"}}}," + "margin:{l:0,r:0,t:40,b:0}}," +
         "{responsive:true,displaylogo:false});";
}

// The page loads the Plotly bundle by file URL from the shared folder, then draws the placeholder
// into the div "plot", which SurfaceScript later targets.
std::string TSEI3DView::PageHtml(const std::string& scriptPath) {
  return std::string("<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\">\r\n<style>\r\n") +
         "  html,body{margin:0;padding:0;width:100%;height:100%;background:#111;overflow:hidden;}\r\n" +
         "  #plot{width:100%;height:100%;}\r\n" + "</style></head><body>\r\n" + "<div id=\"plot\"></div>\r\n" +
         "<script src=\"" + FileUrl(scriptPath) + "\"></script>" + "\r\n<script>\r\n" + "  " +
         PlaceholderPlot("Plotly.newPlot", kPageTitle) + "\r\n</script>\r\n</body></html>";
}

// The colour scale spans the current result and every kept one, so one colour means the same
// thickness in every run, e.g. current 10..14 and a kept run 8..12 give 8..14.
std::pair<double, double> TSEI3DView::ColourRange(const TSEI3DResult& r, const std::vector<TSEI3DResult>& history) {
  double lo = r.Metrics.SEI_min_final;
  double hi = r.Metrics.SEI_max_final;
  // A flat result (min equal to max) gets a range of width 1 before the history is merged.
  if (!(hi > lo)) hi = lo + 1;
  for (const TSEI3DResult& h : history) {
    lo = std::min(lo, h.Metrics.SEI_min_final);
    hi = std::max(hi, h.Metrics.SEI_max_final);
  }
  if (!(hi > lo)) hi = lo + 1;
  return {lo, hi};
}

std::string TSEI3DView::SurfaceScript(const TSEI3DResult& r, const std::vector<TSEI3DResult>& history) {
  // Positions are written with 4 decimals and times in minutes with 2.
  const std::string x = JsArray(r.X_pos, [](double v) { return Fixed(v, 4); });
  const std::string y = JsArray(r.T_min, [](double v) { return Fixed(v, 2); });
  // Rows are time columns, columns are positions.
  std::string z = "[";
  // Grid is indexed [position][time], but a Plotly surface takes z rows per y value, so it is
  // transposed here: 3 positions by 2 times give 2 rows of 3.
  for (size_t j = 0; j < r.T_min.size(); ++j) {
    if (j > 0) z += ',';
    z += '[';
    for (size_t i = 0; i < r.X_pos.size(); ++i) {
      if (i > 0) z += ',';
      // A missing cell is written as 0, so a grid shorter than its axes still gives a full
      // rectangle.
      const double v = i < r.Grid.size() && j < r.Grid[i].size() ? r.Grid[i][j] : 0.0;
      z += Fixed(v, 3);
    }
    z += ']';
  }
  z += ']';

  // Fixed cmin/cmax rather than Plotly's own per-surface scaling keep colours comparable across
  // runs.
  const auto [cmin, cmax] = ColourRange(r, history);
  const TSEI3DMetrics& m = r.Metrics;
  // D is the spread between the thickest and thinnest final SEI.
  const std::string title = "SEI Growth Surface [" + r.PatInfo.PatternName + "]  Homo=" + Fixed(m.Homogeneity_pct, 1) +
                            "%  Tab*=" + Fixed(m.TabRatio, 2) + "  Mean=" + Fixed(m.SEI_mean_final, 1) +
                            "nm  D=" + Fixed(m.SEI_max_final - m.SEI_min_final, 2) + "nm";
  const std::string tickfont = "tickfont:{color:\"#aaa\"},titlefont:{color:\"#aaa\"},";
  const std::string background = "backgroundcolor:\"#1a1a1a\",showbackground:true},";

  std::string s;
  s.reserve(x.size() + y.size() + z.size() + 2000);
  // Plotly.react replaces the data and layout of the existing "plot" div in place, where the page
  // itself was built with newPlot.
  s += "Plotly.react(\"plot\",[{type:\"surface\",x:";
  s += x;
  s += ",";
  s += "y:";
  s += y;
  s += ",";
  s += "z:";
  s += z;
  s += ",";
  s += "colorscale:[[0,\"#0044FF\"],[0.25,\"#00CCFF\"],[0.5,\"#00FF88\"],[0.75,\"#FFCC00\"],[1,\"#FF2200\"]],";
  // Written with '.' as the decimal separator whatever the locale, as Fixed does.
  s += "cmin:" + FormatFloat("0.###", cmin, '.') + ",";
  s += "cmax:" + FormatFloat("0.###", cmax, '.') + ",";
  s += "showscale:true,";
  s += "colorbar:{title:{text:\"SEI (nm)\",font:{color:\"#ccc\"}},tickfont:{color:\"#ccc\"},x:1.02},";
  s += "contours:{";
  s += "x:{show:true,color:\"rgba(255,255,255,0.12)\",width:1},";
  s += "y:{show:true,color:\"rgba(255,255,255,0.12)\",width:1},";
  s += "z:{show:false}";
  s += "},";
  s += "lighting:{ambient:0.7,diffuse:0.8,specular:0.1,roughness:0.5}";
  s += "}],";
  s += "{";
  s += "paper_bgcolor:\"#111\",";
  s += "font:{color:\"#ccc\",size:11},";
  // The title carries the pattern name from the run, so it is the one text passed through
  // SingleQuoted.
  s += "title:{text:" + SingleQuoted(title) + ",font:{color:\"#ddd\",size:11}},";
  s += "scene:{";
  s += "bgcolor:\"#1a1a1a\",";
  s += "camera:{eye:{x:1.8,y:-1.6,z:0.7},";
  s += "center:{x:0,y:0,z:-0.1}},";
  s += "xaxis:{title:\"Electrode Pos (0=Tab)\",gridcolor:\"#2a2a2a\",";
  s += tickfont;
  s += background;
  s += "yaxis:{title:\"Time (min)\",gridcolor:\"#2a2a2a\",";
  s += tickfont;
  s += background;
  s += "zaxis:{title:\"SEI (nm)\",gridcolor:\"#2a2a2a\",";
  s += tickfont;
  s += "backgroundcolor:\"#111\",showbackground:true}";
  s += "},";
  s += "margin:{l:0,r:0,t:36,b:0}";
  s += "},";
  s += "{responsive:true,displaylogo:false,";
  s += "modeBarButtonsToRemove:[\"toImage\",\"sendDataToCloud\",\"resetCameraLastSave3d\",";
  s += "\"hoverClosest3d\",\"tableRotation\",\"orbitRotation\"],";
  s += "scrollZoom:true});";
  return s;
}

// ---- Building the page ----

void TSEI3DView::InitSEI3DPage() {
  // The flag is set first, so the chart is styled, the handler added and the browser created at
  // most once.
  if (pageBuilt_) return;
  pageBuilt_ = true;
  // The first build starts with no result and no history.
  FSEI3DReady = false;
  FSEI3DHistory.clear();
  FormModel& f = form_.Form();
  if (f.Find("lblSEI3DInfo") != nullptr) f.SetVisible("lblSEI3DInfo", true);

  // The chart may be missing; every use checks FchSEI3DProf for null.
  FchSEI3DProf = f.FindChart("FchSEI3DProf");
  if (ChartModel* ch = FchSEI3DProf) {
    ch->style.dark = true;
    ch->style.panelColor = kChartBack;
    ch->style.backColor = kChartBack;
    ch->style.titleColor = kChartText;
    ch->style.titleFontSize = 8;
    ch->style.legendColor = kChartText;
    ch->style.legendFontSize = 7;
    ch->legendVisible = true;
    ch->view3D = false;
    ch->zoomAllowed = false;
    ch->title = kProfileTitle;
    ch->bottom.title = "Electrode Position  (0 = Tab)";
    // The position axis is fixed to 0..1 instead of following the data.
    ch->bottom.SetFixed(0.0, 1.0);
    ch->left.title = "SEI (nm)";
    // Left automatic until UpdateSEI3DProfileChart fixes a padded range.
    ch->left.SetAutomatic();
    for (AxisModel* a : {&ch->bottom, &ch->left}) {
      a->titleColor = kChartText;
      a->labelColor = kChartText;
      a->gridColor = kChartGrid;
    }
    ch->Invalidate();
  }

  // Showing the 3D tab redraws the surface at the tab's size.
  if (f.Find("FMidPageCtrl") != nullptr)
    f.OnChange("FMidPageCtrl", [this](const std::string&) {
      // Only showing the FTsSEI3D page redraws; UpdateSEI3DSurface itself still returns unless the
      // browser and a result are ready.
      if (form_.Form().Get("FMidPageCtrl").ActivePage() == "FTsSEI3D") UpdateSEI3DSurface();
    });

  // The files are written before the browser is created, so its creation callback can navigate
  // straight to the page.
  FPlotlyReady = false;
  ExtractPlotlyToTemp();
  IPlatform& platform = form_.Platform();
  browser_ = platform.EmbeddedBrowser();
  if (browser_ == nullptr) {
    MemoLine("SEI 3D: no embedded browser on this platform; the surface is not drawn");
    return;
  }
  // Unavailable returns a reason, empty when the browser can be used; clearing browser_ makes
  // every later draw, placeholder and capture return early.
  if (const std::string why = browser_->Unavailable(); !why.empty()) {
    // Kept so UpdateSEI3DPage can repeat it after the run's figures.
    unavailableLine_ = "SEI 3D: " + why + "; the surface is not drawn";
    MemoLine(unavailableLine_);
    browser_ = nullptr;
    return;
  }
  // The browser's profile data lives in a folder under the temp directory.
  userDataFolder_ = (platform.TempDir() / kProfileFolder).string();
  // Both callbacks capture this; a result code of 0 means success in OnEdgeSEI3DCreated.
  browser_->Create(
      userDataFolder_, [this](uint32_t code) { OnEdgeSEI3DCreated(code); },
      [this](const std::string& message) { OnEdgeSEI3DMessage(message); });
}

void TSEI3DView::ExtractPlotlyToTemp() {
  // Cleared first, so any failure leaves it empty, which OnEdgeSEI3DCreated, ShowPlaceholder and
  // CapturePng treat as no page.
  FPlotlyTempDir.clear();
  IPlatform& platform = form_.Platform();
  try {
    // The bundle is shared and kept from one start to the next; the page is this process's.
    const fs::path temp = platform.TempDir();
    const fs::path shared = temp / kPageFolder;
    fs::create_directories(shared);
    const fs::path js = shared / kPlotlyFile;
    // Kept from one program start to the next; an empty file (an interrupted copy) is
    // taken as missing.
    if (!NonEmptyFile(js)) {
      bool copied = false;
      // The bundle built into the program is preferred; an absent or empty one falls through to
      // the file beside the program.
      if (std::optional<std::string> bundle = platform.ProgramResource(kPlotlyResource); bundle && !bundle->empty()) {
        try {
          WriteFileReplacing(js.string(), *bundle);
          copied = true;
        } catch (const std::exception&) {
          copied = false;  // try the copy beside the program
        }
      }
      if (!copied) {
        // Fallback: the bundle file in the program's folder.
        const fs::path beside = platform.ProgramDir() / kPlotlyFile;
        if (!NonEmptyFile(beside)) {
          MemoLine("SEI 3D: plotly-gl3d.min.js not found.");
          // Returns with FPlotlyTempDir empty, so no page is written and the browser later
          // navigates to about:blank.
          return;
        }
        WriteFileReplacing(js.string(), ReadBinaryFile(beside));
      }
    }
    // Stale folders are cleared on each init, before this process's own folder is made.
    RemoveAbandonedPageFolders(temp);
    const fs::path dir = ProcessPageFolder(temp);
    fs::create_directories(dir);
    // Registered so the folder is removed when the process ends.
    PageFolders().Add(dir);
    WriteFileReplacing((dir / kPageFile).string(), PageHtml(js.string()));
    // The trailing slash lets OnEdgeSEI3DCreated append kPageFile directly.
    FPlotlyTempDir = dir.string() + "/";
    if (!NonEmptyFile(js)) MemoLine("SEI 3D: plotly JS extraction failed");
  } catch (const std::exception& e) {
    // Any exception here, from the file system or ReadBinaryFile, leaves no page and reports the
    // reason.
    FPlotlyTempDir.clear();
    MemoLine(std::string("Plotly init error: ") + e.what());
  }
}

void TSEI3DView::OnEdgeSEI3DCreated(uint32_t resultCode) {
  // A nonzero code is a failed creation; PRIx32 prints it in lowercase hex without leading zeros,
  // e.g. 255 as ff.
  if (resultCode != 0) {
    FPlotlyReady = false;
    char code[16];
    std::snprintf(code, sizeof code, "%" PRIx32, resultCode);
    // One text of several lines, as the memo shows it.
    for (const std::string& line :
         {"WebView2 init failed: HRESULT=0x" + std::string(code), std::string("Possible causes:"),
          std::string("  1) webview2loader.dll not found next to exe"), std::string("  2) WebView2 Runtime not installed"),
          "  UserDataFolder: " + userDataFolder_})
      MemoLine(line);
    return;
  }
  // Set once the browser exists, before the page has loaded; the timer armed below covers a result
  // that was ready earlier.
  FPlotlyReady = true;
  if (FPlotlyTempDir.empty()) {
    MemoLine("WARNING: FPlotlyTempDir empty, navigating blank");
    browser_->Navigate("about:blank");
  } else {
    browser_->Navigate(FileUrl(FPlotlyTempDir + kPageFile));
  }
  // A result computed before the page finished loading still reaches it.
  timerEnabled_ = true;
  timerElapsedMs_ = 0;
}

// The caller reports elapsed time; a negative step counts as 0, and nothing accumulates while the
// timer is off.
void TSEI3DView::AdvanceEdge3DTimer(int64_t elapsedMs) {
  if (!timerEnabled_) return;
  timerElapsedMs_ += std::max<int64_t>(elapsedMs, 0);
  if (timerElapsedMs_ >= kEdge3DTimerMs) OnEdge3DTimerFire();
}

void TSEI3DView::OnEdge3DTimerFire() {
  // Disarmed before drawing, so the timer fires once per arming.
  timerEnabled_ = false;
  timerElapsedMs_ = 0;
  if (FSEI3DReady) UpdateSEI3DSurface();
}

// ---- After a run ----

TSEI3DPatternInfo TSEI3DView::BuildPatternInfoForSEI3D() const {
  TSEI3DPatternInfo info;
  FormModel& f = form_.Form();
  const Control* pages = f.Find("PcParams");
  const std::string page = pages != nullptr ? pages->ActivePage() : std::string();
  // The pattern comes from the active parameter page; a missing control or any other page gives
  // "HX".
  if (page == "TsSine") info.PatternName = "Sine";
  else if (page == "TsSuper") info.PatternName = "Superpulse";
  else if (page == "TsTri") info.PatternName = "Triangle";
  else if (page == "TsGaussian") info.PatternName = "Gaussian";
  else if (page == "tsCC_CV") info.PatternName = "CC/CV";
  else info.PatternName = "HX";

  // A negative frequency from the UI is clamped to 0.
  info.Freq_Hz = std::max(0.0, form_.waveform.shapes.GetPatternFreqHzFromUI());
  const std::vector<double>& wave = form_.FCurrSim;
  // RMS and peak of the simulated current, e.g. {1, -3} gives rms sqrt(5) ≈ 2.236 and peak 3.
  if (!wave.empty()) {
    double sumSq = 0.0, peak = 0.0;
    for (double v : wave) {
      sumSq += v * v;
      peak = std::max(peak, std::fabs(v));
    }
    info.I_rms = std::sqrt(sumSq / static_cast<double>(wave.size()));
    info.I_peak = peak;
  } else {
    const Control* iMax = f.Find("EdSineMax");
    // With no waveform both take the EdSineMax value, or 2.0 when that control is missing.
    info.I_rms = info.I_peak = iMax != nullptr ? iMax->Number(2.0) : 2.0;
  }

  const std::string& n = info.PatternName;
  // CC/CV gets 0, the other named patterns 0.45 to 0.8, and HX 0.35.
  info.HxFactor = n == "CC/CV"        ? 0.0
                  : n == "Gaussian"   ? 0.8
                  : n == "Superpulse" ? 0.7
                  : n == "Triangle"   ? 0.55
                  : n == "Sine"       ? 0.45
                                      : 0.35;
  // Empty when no chemistry is loaded.
  info.ChemName = form_.GChem ? form_.GChem->FChemistry : std::string();
  return info;
}

void TSEI3DView::UpdateSEI3DPage() {
  if (!pageBuilt_) InitSEI3DPage();
  FormModel& f = form_.Form();
  // When FCurrSim has fewer than 2 samples, the plotted current series' values are used instead.
  if (form_.FCurrSim.size() < 2 && form_.FSerSimI != nullptr && form_.FSerSimI->Count() > 1)
    form_.FCurrSim = form_.FSerSimI->Ys();

  // The whole-waveform SEI simulation over one-second samples of the run's current.
  TSimOutputs sim;
  // The step of 1.0 s matches the one-second means passed in.
  SimulatePatternChemSEI(OneSecondMeans(form_.FCurrSim, form_.FCurrSimFs), 1.0, form_.FChemP, sim);
  // With fewer than 2 voltage points the call returns quietly, leaving the previous result and
  // flags unchanged.
  if (sim.V.size() < 2) return;

  // Defaults first, then overridden from the chemistry parameters.
  TSEI3DConfig cfg = SEI3DDefaultConfig();
  SEI3DConfigFromChem(form_.FChemP, cfg);
  ComputeSEI3D(sim, form_.FChemP, BuildPatternInfoForSEI3D(), cfg, FSEI3DResult);
  // The "run simulation" label shows exactly when there is no valid result.
  FSEI3DReady = FSEI3DResult.Valid;
  if (f.Find("lblSEI3DInfo") != nullptr) f.SetVisible("lblSEI3DInfo", !FSEI3DReady);

  if (!FSEI3DReady) {
    MemoLine("SEI3D ERROR: " + FSEI3DResult.ErrorMsg);
    return;
  }
  // Dropping the oldest first keeps at most kHistoryMax results.
  if (FSEI3DHistory.size() >= kHistoryMax) FSEI3DHistory.erase(FSEI3DHistory.begin());
  // Added before drawing, so ColourRange and the profile chart include this run.
  FSEI3DHistory.push_back(FSEI3DResult);
  UpdateSEI3DSurface();
  UpdateSEI3DProfileChart();

  const TSEI3DResult& r = FSEI3DResult;
  const TSEI3DMetrics& m = r.Metrics;
  MemoLine("");
  MemoLine("# SEI 3D [" + r.PatInfo.PatternName + "] Homo=" + FixedText(m.Homogeneity_pct, 1) +
           "%  Tab*=" + FixedText(m.TabRatio, 2) + "  Mean=" + FixedText(m.SEI_mean_final, 1) +
           "nm  Max=" + FixedText(m.SEI_max_final, 1) + "nm  D=" + FixedText(m.SEI_max_final - m.SEI_min_final, 2) +
           "nm");
  MemoLine("  b=" + FixedText(r.Config.Beta_tab, 3) + "  l=" + FixedText(r.Config.Lambda_tab, 3) +
           "  Ddiff=" + FixedText(r.Config.Delta_diff, 1) + "nm  HxF=" + FixedText(r.PatInfo.HxFactor, 2) +
           "  GrowthRate=" + FixedText(m.GrowthRate_nm_min, 3) + "nm/min");
  // The run's figures replaced the memo: say again why the surface stays empty.
  if (!unavailableLine_.empty()) MemoLine(unavailableLine_);
}

void TSEI3DView::UpdateSEI3DSurface() {
  // Draws only with a browser, a loaded page and a valid result.
  if (browser_ == nullptr || !FPlotlyReady || !FSEI3DReady) return;
  // A surface needs at least 2 positions and 2 times.
  if (FSEI3DResult.X_pos.size() < 2 || FSEI3DResult.T_min.size() < 2) return;
  browser_->ExecuteScript(SurfaceScript(FSEI3DResult, FSEI3DHistory));
}

void TSEI3DView::UpdateSEI3DProfileChart() {
  ChartModel* ch = FchSEI3DProf;
  if (ch == nullptr || FSEI3DHistory.empty()) return;
  // Rebuilt from scratch on each call, with series named by history index.
  ch->RemoveAllSeries();
  // lo starts at a large value so the first point replaces it; hi starts at 0.
  double hi = 0.0, lo = 1e9;
  for (size_t i = 0; i < FSEI3DHistory.size(); ++i) {
    const TSEI3DResult& h = FSEI3DHistory[i];
    const TSEI3DMetrics& m = h.Metrics;
    SeriesModel& s = ch->AddSeries("FSerSEI3DProf" + std::to_string(i), SeriesKind::Line);
    // Colours repeat once the history is longer than PROFILE_COLORS.
    s.color = PROFILE_COLORS[i % PROFILE_COLORS.size()];
    s.width = 2;
    s.pointStyle = PointStyle::None;
    s.title = h.PatInfo.PatternName + "  Homo=" + FixedText(m.Homogeneity_pct, 0) +
              "%  D=" + FixedText(m.SEI_max_final - m.SEI_min_final, 1) + "nm";
    const std::vector<double> final = SEI3DGetSpatialFinal(h);
    s.Reserve(final.size());
    // Stops at the shorter of the final profile and the positions.
    for (size_t k = 0; k < final.size() && k < h.X_pos.size(); ++k) {
      s.Add(h.X_pos[k], final[k]);
      hi = std::max(hi, final[k]);
      lo = std::min(lo, final[k]);
    }
  }
  // The dashed mean line spans the newest result's first to last position.
  const TSEI3DResult& newest = FSEI3DHistory.back();
  if (newest.X_pos.size() > 1) {
    SeriesModel& mean = ch->AddSeries("FSerSEI3DMean", SeriesKind::Line);
    mean.color = kMeanLine;
    mean.width = 1;
    mean.style = LineStyle::Dash;
    mean.pointStyle = PointStyle::None;
    mean.title = "Mean " + FixedText(newest.Metrics.SEI_mean_final, 1) + "nm";
    mean.Add(newest.X_pos.front(), newest.Metrics.SEI_mean_final);
    mean.Add(newest.X_pos.back(), newest.Metrics.SEI_mean_final);
  }

  // Pads 10% above and 12% below, e.g. 20..50 gives 17.6..55; with no points hi 0 becomes 1.1 and
  // lo 8.8e8, which the next check turns into 0..2.1.
  if (!(hi > 0)) hi = 1;
  hi *= 1.1;
  lo *= 0.88;
  if (lo < 0) lo = 0;
  if (!(lo < hi)) {
    lo = 0;
    hi = hi + 1;
  }
  // A non-finite range falls back to automatic scaling.
  if (std::isfinite(lo) && std::isfinite(hi))
    ch->left.SetFixed(lo, hi);
  else
    ch->left.SetAutomatic();  // a range the chart cannot take

  const std::string suffix = "   left=Tab end, right=far end";
  // One run names its pattern; more runs give the count.
  if (FSEI3DHistory.size() == 1)
    ch->title = "SEI(x) Final Profile  [" + newest.PatInfo.PatternName + "]" + suffix;
  else
    ch->title = "SEI(x) Final Profile — " + std::to_string(FSEI3DHistory.size()) + " patterns compared" + suffix;
  ch->Invalidate();
}

// ---- Clearing ----

void TSEI3DView::ShowPlaceholder(const std::string& title) {
  // Without a loaded page there is nothing to clear.
  if (browser_ == nullptr || !FPlotlyReady || FPlotlyTempDir.empty()) return;  // no page loaded
  browser_->ExecuteScript(PlaceholderPlot("Plotly.react", title));
}

void TSEI3DView::ClearForNewRun() {
  // Stops the timer and tab switches from redrawing the old result while a run is in progress; the
  // history is kept.
  FSEI3DReady = false;
  FormModel& f = form_.Form();
  if (f.Find("lblSEI3DInfo") != nullptr) f.SetVisible("lblSEI3DInfo", true);
  ShowPlaceholder("Running simulation...");
}

void TSEI3DView::ResetMemory() {
  // Clearing the history also restarts the shared colour range and the profile chart.
  FSEI3DHistory.clear();
  FSEI3DReady = false;
  FormModel& f = form_.Form();
  if (f.Find("lblSEI3DInfo") != nullptr) f.SetVisible("lblSEI3DInfo", true);
  if (ChartModel* ch = FchSEI3DProf) {
    ch->RemoveAllSeries();
    ch->left.SetAutomatic();
    ch->title = kProfileResetTitle;
    ch->Invalidate();
  }
  ShowPlaceholder(kPageTitle);
}

// ---- Capture for the report ----

void TSEI3DView::OnEdgeSEI3DMessage(const std::string& jsonMessage) {
  // The first message of a pending capture is stored and clears the flag; later messages are
  // dropped.
  if (!FPdfPendingExport) return;  // only a pending capture listens to the page
  FPdfPendingExport = false;
  capturedMessage_ = jsonMessage;
}

std::optional<std::string> TSEI3DView::DecodeCapturedPng(const std::string& jsonMessage) {
  // Accepts a JSON string or raw text, stripping one pair of surrounding quotes from the latter.
  std::string text = jsonMessage;
  // With no callback and exceptions off, invalid JSON comes back discarded instead of throwing.
  const auto parsed = nlohmann::json::parse(jsonMessage, nullptr, false);
  if (!parsed.is_discarded() && parsed.is_string()) {
    text = parsed.get<std::string>();
  } else if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  // For a data URL the payload follows the first comma, e.g. "data:image/png;base64,AAAA" gives
  // "AAAA"; text with no comma is decoded whole.
  const size_t comma = text.find(',');
  const std::string_view data = comma == std::string::npos ? std::string_view(text) : std::string_view(text).substr(comma + 1);
  std::optional<std::string> png = DecodeBase64(data);
  static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
  // Anything shorter than 8 bytes, or not starting with the PNG file signature, yields nullopt.
  if (!png || png->size() < 8 || png->compare(0, 8, kSignature, 8) != 0) return std::nullopt;
  return png;
}

std::optional<std::string> TSEI3DView::CapturePng(int timeoutMs) {
  // Needs an answering browser, a loaded page and a valid result; otherwise nothing is sent.
  if (browser_ == nullptr || !browser_->Answers() || !FPlotlyReady || FPlotlyTempDir.empty() || !FSEI3DReady)
    return std::nullopt;
  // The old answer is cleared and the flag set before the script runs, so OnEdgeSEI3DMessage
  // accepts the reply.
  capturedMessage_.reset();
  FPdfPendingExport = true;
  browser_->ExecuteScript(kCaptureScript);
  const auto start = std::chrono::steady_clock::now();
  // A negative timeout counts as 0; the loop still runs once.
  const auto limit = std::chrono::milliseconds(std::max(timeoutMs, 0));
  // The page's answer is looked for at least once, however long the script took to start
  // (a loaded machine), so the time limit never cuts off an answer that is already there.
  do {
    // Pumping pending events on this thread is how the loop waits, and it ends when
    // OnEdgeSEI3DMessage clears FPdfPendingExport.
    form_.Platform().ProcessPendingEvents();
    // A 2 ms pause between pumps keeps the wait from spinning.
    if (FPdfPendingExport) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (FPdfPendingExport && std::chrono::steady_clock::now() - start < limit);
  FPdfPendingExport = false;  // an answer after the time-out is ignored
  if (!capturedMessage_) return std::nullopt;
  std::optional<std::string> png = DecodeCapturedPng(*capturedMessage_);
  // Reset so a later capture never reuses this answer.
  capturedMessage_.reset();
  return png;
}

}  // namespace voltaris

namespace voltaris {

void TSEI3DView::RegisterAutomation() {
  // The lambda captures this and builds the state each time it is read; ordered_json keeps the
  // keys in the order written, and each history entry holds only three summary fields.
  form_.RegisterStateField("FSEI3D", [this] {
    nlohmann::ordered_json history = nlohmann::ordered_json::array();
    for (const TSEI3DResult& h : FSEI3DHistory)
      history.push_back({{"PatternName", h.PatInfo.PatternName},
                         {"SEI_mean_final", h.Metrics.SEI_mean_final},
                         {"Homogeneity_pct", h.Metrics.Homogeneity_pct}});
    return nlohmann::ordered_json{{"FSEI3DReady", FSEI3DReady},
                                  {"FPlotlyReady", FPlotlyReady},
                                  {"FPlotlyTempDir", FPlotlyTempDir},
                                  {"FEdge3DTimer", timerEnabled_},
                                  {"FSEI3DHistory", std::move(history)}};
  });
}

}  // namespace voltaris
