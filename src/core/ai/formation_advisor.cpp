/*
 * Runs the AI advisor group of the preview window. Each of four button handlers checks for an API
 * key, builds a prompt from the window's simulation results or chemistry parameters, and passes it
 * to Send. Send starts an asynchronous TClaudeAPI exchange and counts it in FPending. Answers
 * reach their handlers only when the UI-thread queue is pumped, through PumpAnswers or
 * WaitForAnswers. For the fill-parameters command, a parsed protocol is written entry by entry,
 * and each value must first pass the run's own check of that entry; refused values are listed in
 * the memo instead.
 */
#include "ai/formation_advisor.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <vector>

#include "chemistry/chem_bridge.h"
#include "common/user_message.h"
#include "config/ini_file.h"
#include "run/input_checks.h"
#include "run/run_metrics.h"
#include "window/form_preview.h"

namespace voltaris {

namespace {

constexpr const char* kCrLf = "\r\n";
// Names of the group's controls, looked up in the form model by these strings.
constexpr const char* kStatusLabel = "lblAIStatus";
constexpr const char* kMemo = "memoAIResponse";
constexpr const char* kQuery = "edAIQuery";

// At most 8 significant digits, then `decimals` fixed decimals with "." (an edit's value).
std::string Fixed8(double v, int decimals) {
  // Scientific format with 7 fraction digits gives 8 significant digits, and parsing it back
  // rounds v. For example, 1234.56789 prints as 1.2345679e+03 and reads back as 1234.5679 before
  // FixedDot fixes the decimals. Zero and non-finite values go to FixedDot as they are, and a
  // failed parse leaves `rounded` equal to v.
  if (v != 0 && std::isfinite(v)) {
    char buf[48];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 7);
    double rounded = v;
    std::from_chars(buf, res.ptr, rounded);
    v = rounded;
  }
  return FixedDot(v, decimals);
}

// An integer count of seconds or minutes: rounded, halves to the even neighbour.
std::string RoundedInt(double v) { return FixedDot(std::nearbyint(v), 0); }

// Strips every byte up to and including the space (control characters too) from both ends. Bytes
// of 0x80 and above count as text, so UTF-8 characters are never trimmed, and an all-blank string
// becomes empty.
std::string TrimSpaces(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

bool SameTextIgnoringCase(const std::string& a, const char* b) {
  const std::string other(b);
  // The sizes are compared first so std::equal never reads past `other`. Bytes go through unsigned
  // char because tolower is undefined for negative values other than EOF; only ASCII letters fold.
  return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The pattern page of a suggested pattern name; nullptr leaves the page as it is.
const char* PatternPageOf(const std::string& name) {
  // Several spellings point to one page. The lookup ignores case, so "gaussian" or "cc/cv" match
  // as well, and the first matching row wins.
  static const std::pair<const char*, const char*> kPages[] = {
      {"Gaussian", "TsGaussian"},   {"Sinusoidal", "TsSine"},    {"Sine", "TsSine"},
      {"Superpulse", "TsSuper"},    {"Triangle", "TsTri"},       {"Trapezoid", "TsTrap"},
      {"Damped Sine", "TsDamped"},  {"DampedSine", "TsDamped"},  {"Exponential", "TsExp"},
      {"CC_CV", "tsCC_CV"},         {"CC/CV", "tsCC_CV"},
      // The prompt offers these three and their entries are filled: their pages are chosen too.
      {"Sigmoid", "TsSigmoid"},     {"Parabola", "TsParab"},     {"Tangential", "TsTang"},
  };
  for (const auto& [pattern, page] : kPages)
    if (SameTextIgnoringCase(name, pattern)) return page;
  // An unknown or empty pattern name leaves the active page unchanged.
  return nullptr;
}

// Whether Start's check of the entry `name` accepts `text`; `why` says what it refuses.
// The entry is checked alone, on a form of its own, so the other entries (and whatever
// the user typed into them) play no part.
bool StartWouldAccept(FormModel& form, const char* name, const std::string& text, std::string& why) {
  const Control* entry = form.Find(name);
  // A name the window has no control for counts as accepted, so the value is passed on without a
  // check.
  if (entry == nullptr) return true;
  // A one-row form built from the entry's own layout, so CheckRunEntries can only complain about
  // this entry.
  const std::vector<LayoutRow> row{entry->Layout()};
  FormModel alone(row);
  alone.SetText(name, text);
  try {
    CheckRunEntries(alone);
    return true;
  } catch (const FormError& e) {
    // The prefix is dropped so the reasons read as plain list items under the memo's own heading.
    constexpr std::string_view kPrefix = "The run cannot start: ";
    why = e.what();
    if (why.starts_with(kPrefix)) why.erase(0, kPrefix.size());
    return false;
  }
}

// Without an API key nothing is sent: the answer box, the group's status and the status
// bar say at once where the key goes, instead of a request that can only fail.
bool SayNoApiKey(FormModel& form, const TClaudeAPIConfig& config, const std::filesystem::path& ini) {
  // With a key present, nothing on the form is touched.
  if (!config.APIKey.empty()) return false;
  const std::string text = std::string("No API key: add APIKey to [") + kClaudeIniSection + "] in " + ini.string() +
                           " or set " + kApiKeyEnvVar;
  form.SetControlCaption(kStatusLabel, "No API key");
  form.SetLines(kMemo, {text});
  // The status bar is written only when the window has one.
  if (form.Find("FStatusBar") != nullptr) form.SetText("FStatusBar", text);
  return true;
}

// The client made ready for a request; true (and said) when there is no API key to send
// with. A key added to the settings or the environment since the last click is taken.
bool MissingApiKey(TFormationAdvisor& advisor, TFormPreview& window) {
  // The settings are reloaded when there is no client yet, or when the key is still empty and no
  // request is waiting. InitClaudeAPI also resets the memo and the status, which would overwrite a
  // waiting request's text.
  if (!advisor.FClaudeAPI || (advisor.FClaudeConfig.APIKey.empty() && !advisor.Busy())) advisor.InitClaudeAPI();
  return SayNoApiKey(window.Form(), advisor.FClaudeConfig, FindIniPath(window.Platform().ProgramDir()));
}

}  // namespace

// The handlers and state fields capture `this`. "aiStatus" and "aiBusy" are read afresh each time
// the state is queried.
TFormationAdvisor::TFormationAdvisor(TFormPreview& form) : form_(form) {
  FormModel& f = form_.Form();
  f.OnClick("btnAIAnalyze", [this](const std::string& s) { BtnAIAnalyzeClick(s); });
  f.OnClick("btnAIAsk", [this](const std::string& s) { BtnAIAskClick(s); });
  f.OnClick("btnAIFillParams", [this](const std::string& s) { BtnAIFillParamsClick(s); });
  f.OnClick("btnAICopy", [this](const std::string& s) { BtnAICopyClick(s); });
  form_.RegisterStateField("aiStatus", [this] { return Json(Status()); });
  form_.RegisterStateField("aiBusy", [this] { return Json(Busy()); });
}

TFormationAdvisor::~TFormationAdvisor() {
  // The window goes away: answers still on their way are dropped, their transfers stop
  // at their next progress check (well within a second) and their threads are joined, so
  // no request is left working, nor any of its memory held, while the program ends.
  uiThread_->CloseAndJoin();
}

void TFormationAdvisor::InitClaudeAPI() {
  // The settings file and the environment are read again on every call. The new client shares
  // uiThread_, so its answers arrive on the same queue that the destructor closes.
  FClaudeConfig = LoadClaudeConfig(FindIniPath(form_.Platform().ProgramDir()));
  FClaudeAPI = std::make_unique<TClaudeAPI>(FClaudeConfig, uiThread_);
  SetMemoText(kPlaceholder);
  SetStatus("Ready");
}

// The status is the label's caption itself; no separate copy is kept.
std::string TFormationAdvisor::Status() const { return form_.Form().Get(kStatusLabel).Caption(); }

void TFormationAdvisor::SetStatus(const std::string& status) { form_.Form().SetControlCaption(kStatusLabel, status); }

// Splits on CR, LF or CRLF, with CRLF counting as one break. For example, "a\r\nb\nc" gives a, b,
// c. "a\r\n" gives just "a", because a trailing break adds no empty line, while "a\n\n" gives "a"
// and "". Empty text gives one empty line, so the memo is never left without lines.
void TFormationAdvisor::SetMemoText(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size() || lines.empty()) lines.push_back(text.substr(start));
  form_.Form().SetLines(kMemo, std::move(lines));
}

void TFormationAdvisor::Send(const std::string& systemPrompt, const std::string& userMessage,
                             AnswerHandler onAnswer) {
  // The count goes up before AskAsync. When the thread cannot start, AskAsync calls back at once,
  // and the decrement in the callback then keeps the count balanced.
  ++FPending;
  FClaudeAPI->AskAsync(systemPrompt, userMessage,
                       [this, onAnswer = std::move(onAnswer)](const std::string& answer, const std::string& error) {
                         // This runs on the UI thread when the queue is pumped. The count drops
                         // before the handler runs, so Busy() already reflects the finished
                         // request inside the handler.
                         --FPending;
                         form_.Form().RunEvent([&] { onAnswer(answer, error); });
                       });
}

// Answers only reach their handlers when this runs, or WaitForAnswers pumps, on the UI thread.
int TFormationAdvisor::PumpAnswers() { return uiThread_->Pump(); }

bool TFormationAdvisor::WaitForAnswers(int ms, const std::function<void()>& betweenWaits) {
  using Clock = std::chrono::steady_clock;
  // A negative wait counts as zero: one pump, then the loop ends at once if a request is still
  // pending. Waits are cut into slices of at most 50 ms, so betweenWaits runs regularly and the
  // deadline holds; 120 ms waits 50, 50, then 20.
  const auto end = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
  PumpAnswers();
  while (Busy()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) break;
    uiThread_->WaitForTask(static_cast<int>(std::min<long long>(left, 50)));
    PumpAnswers();
    if (betweenWaits) betweenWaits();
  }
  // True only when no request is pending any more.
  return !Busy();
}

// ---- The simulation context ----

std::string TFormationAdvisor::BuildSimContext() const {
  const TChemParams& p = form_.FChemP;
  const TSimOutputs& o = form_.FSimOut;
  std::string s;
  // Every context line ends with CRLF, like the prompts built below.
  auto line = [&s](const std::string& text) { s += text + kCrLf; };
  line("=== Current Simulation Results ===");
  line("Chemistry: " + (form_.GChem ? form_.GChem->FChemistry : std::string("Unknown")));
  // The capacity line is left out when no capacity is known.
  if (p.Qn_Ah > 0) line("Capacity: " + FixedDot(p.Qn_Ah, 1) + " Ah");
  line("Vmin/Vmax: " + FixedDot(p.Vmin, 2) + " / " + FixedDot(p.Vmax, 2) + " V");
  // The last SEI sample, or 0 when the run produced none.
  const double seiFinal = Round4(o.SEI_nm.empty() ? 0.0 : o.SEI_nm.back());
  line("SEI final: " + FixedDot(seiFinal, 1) + " nm (x0=" + FixedDot(p.x0_nm, 1) + ", xTarget=" +
       FixedDot(p.xTarget_nm, 1) + ")");
  // The SOC is capped at 100 and is 0 without a capacity. For example, a Qn of 5 Ah with 5.5 Ah
  // delivered gives 110, which is shown as 100.
  const double soc = Round4(p.Qn_Ah > 0 ? std::min(o.Q_Ah * 100.0 / p.Qn_Ah, 100.0) : 0.0);
  line("SOC reached: " + FixedDot(soc, 1) + "%");
  line("Delivered Q: " + FixedDot(o.Q_Ah, 3) + " Ah,  E: " + FixedDot(o.E_Wh, 3) + " Wh");
  line("I_rms: " + FixedDot(o.I_rms_A, 3) + " A,  I_pk: " + FixedDot(o.I_pk_A, 3) + " A");
  line("S_form: " + FixedDot(o.S_form, 4));
  line("psiHX_wear: " + FixedDot(o.psiHX_wear, 3));
  line("PsiHX_time: " + FixedDot(o.PsiHX_time, 2));
  // Stabilization time in whole minutes; 1800 s reads "30 min".
  if (form_.FSEIDoneSec > 0)
    line("SEI stabilization: " + FixedDot(form_.FSEIDoneSec / 60.0, 0) + " min");
  else
    line("SEI stabilization: not detected");
  double dT = 0;
  // The peak cell temperature minus ambient; 0 when there are no temperature samples.
  if (!o.T_C.empty()) dT = *std::max_element(o.T_C.begin(), o.T_C.end()) - p.Tamb_C;
  line("\u0394T max: " + FixedDot(Round4(dT), 2) + " \u00B0C");
  return s;
}

// ---- The four commands ----

void TFormationAdvisor::BtnAIAnalyzeClick(const std::string&) {
  // The key check comes first, so nothing is disabled or changed when no request can be sent.
  if (MissingApiKey(*this, form_)) return;
  FormModel& f = form_.Form();
  SetStatus("Analyzing...");
  // Analyze and Ask disable each other, because their answers both fill the same memo and status.
  f.SetEnabled("btnAIAnalyze", false);
  f.SetEnabled("btnAIAsk", false);
  SetMemoText("Analyzing simulation results...");
  const std::string message =
      "Please analyze these battery formation simulation results and provide:\r\n"
      "1. Key observations about formation quality\r\n"
      "2. Chemistry-specific insights\r\n"
      "3. Recommendations for protocol improvement\r\n\r\n" +
      BuildSimContext();
  // Whatever the outcome, the handler re-enables both buttons and shows either the answer or the
  // error.
  Send(BuildSimSystemPrompt(), message, [this](const std::string& answer, const std::string& error) {
    FormModel& f = form_.Form();
    SetStatus(error.empty() ? "Done" : "Error");
    f.SetEnabled("btnAIAnalyze", true);
    f.SetEnabled("btnAIAsk", true);
    SetMemoText(error.empty() ? answer : "Error: " + error);
  });
}

void TFormationAdvisor::BtnAIAskClick(const std::string&) {
  FormModel& f = form_.Form();
  const std::string question = TrimSpaces(f.Text(kQuery));
  // A blank question does nothing at all, not even the key check.
  if (question.empty()) return;
  if (MissingApiKey(*this, form_)) return;
  SetStatus("Thinking...");
  f.SetEnabled("btnAIAsk", false);
  f.SetEnabled("btnAIAnalyze", false);
  SetMemoText("Q: " + question + "\r\n\r\nThinking...");
  const std::string message = question + "\r\n\r\n=== Current Simulation Context ===\r\n" + BuildSimContext();
  Send(BuildSimSystemPrompt(), message, [this, question](const std::string& answer, const std::string& error) {
    FormModel& f = form_.Form();
    SetStatus(error.empty() ? "Done" : "Error");
    f.SetEnabled("btnAIAsk", true);
    f.SetEnabled("btnAIAnalyze", true);
    SetMemoText(error.empty() ? "Q: " + question + "\r\n\r\n" + answer : "Error: " + error);
    // The query is cleared only once the answer or the error has arrived, so the question stays
    // visible while waiting.
    f.SetText(kQuery, "");
  });
}

void TFormationAdvisor::BtnAIFillParamsClick(const std::string&) {
  if (MissingApiKey(*this, form_)) return;
  FormModel& f = form_.Form();
  SetStatus("Getting protocol...");
  f.SetEnabled("btnAIFillParams", false);
  SetMemoText("Asking AI for optimal formation parameters...");

  TChemParams& p = form_.FChemP;
  // This changes the window's own parameters. With no capacity known, they are taken from the
  // loaded chemistry first, and from the entries only if that also yields none.
  if (p.Qn_Ah <= 0 && form_.GChem) p = ChemRootToParams(form_.GChem.get());
  if (p.Qn_Ah <= 0) {
    p.Qn_Ah = f.Number("edCellCapAh", 5);
    p.Vmax = f.Number("edtVt", 3.65);
    p.Vmin = f.Number("edtV0", 2.5);
    p.x0_nm = 3.0;
    p.xTarget_nm = 60;
    p.Ea_eV = f.Number("edSeiEa", 0.45);
    p.kSEI_0 = 1.5e-11;
    // The 0.001 floor keeps the division finite for a zero or negative capacity entry. A Qn of 5
    // Ah gives 60 / 5 = 12.
    p.SEI_scale_nm_Ah = p.xTarget_nm / std::max(p.Qn_Ah, 0.001);
    p.Tamb_C = f.Number("edTempC", 25);
  }
  // The cell mass is the window's entry: it shows the chemistry document's mass once one
  // is loaded, and what the user typed otherwise (70 g when unreadable, as the report reads it).
  const double cellMass_g = f.Number("edCellMass", 70);
  std::string message = BuildChemistryContext(form_.GChem ? form_.GChem->FChemistry : std::string("Unknown"),
                                              p.Qn_Ah, p.Vmax, p.Vmin, p.SEI_scale_nm_Ah, p.kSEI_0, p.Ea_eV,
                                              p.x0_nm, p.R0 * 1000.0, cellMass_g, p.Tamb_C, 55);
  // The current step profiles are sent only when their entries hold text.
  if (!f.Text("edtIStep").empty()) message += "\r\nCurrent I-Step profile: " + f.Text("edtIStep");
  if (!f.Text("edtVsteps").empty()) message += "\r\nCurrent V-Step profile: " + f.Text("edtVsteps");
  message +=
      "\r\nPlease also suggest optimal i_step_text (format: \"min,A; min,A; ...\") and "
      "v_step_text (format: \"min,V; min,V; ...\") in the parameters JSON.";
  const std::string system =
      BuildFormationSystemPrompt() + "\r\nIMPORTANT: Always respond in English regardless of any other language in the context.";

  Send(system, message, [this](const std::string& answer, const std::string& error) {
    // Only this button was disabled, so only it is re-enabled, whatever the answer.
    form_.Form().SetEnabled("btnAIFillParams", true);
    if (!error.empty()) {
      SetStatus("Error");
      SetMemoText("Error: " + error);
      return;
    }
    TFormationParams fp;
    bool valid = false;
    try {
      valid = ParseFormationResponse(answer, fp);
    } catch (const TAnswerFormError& e) {
      // Nested deeper than any protocol: refused as the client refuses such an answer.
      SetStatus("Error");
      SetMemoText("Error: " + CutText(kJsonParseErrorLabel + std::string(e.what()), kMaxShownErrorChars));
      return;
    } catch (const std::exception&) {
      valid = false;  // a member of the wrong kind: the answer is shown as it came, nothing applied
    }
    // When nothing usable came back, the raw answer is shown and no entry is touched.
    if (!valid) {
      SetStatus("See memo");
      SetMemoText(answer);
      return;
    }
    const std::vector<std::string> leftOut = ApplyFormationParamsToUI(fp);
    // A partial application gets its own status and a list of the refusals.
    SetStatus(leftOut.empty() ? "Applied!" : kAppliedInPart);
    std::string memo = std::string(leftOut.empty() ? "AI Formation Protocol Applied!" : "AI Formation Protocol Applied in part!") +
                       "\r\n\r\nPattern: " + fp.PatternName + "\r\n";
    memo += "I_min=" + FixedDot(fp.IMin_A, 2) + "A  I_max=" + FixedDot(fp.IMax_A, 2) + "A\r\n";
    memo += "V_max=" + FixedDot(fp.VMax_V, 2) + "V  V0=" + FixedDot(fp.V0_V, 2) + "V\r\n";
    memo += "Total=" + FixedDot(fp.TotalMin, 0) + " min\r\n\r\n";
    memo += "Reason: " + fp.Rationale;
    for (const std::string& w : fp.Warnings) memo += "\r\n\u26A0 " + w;
    if (!leftOut.empty()) {
      memo += "\r\n\r\nNot applied (Start would refuse these values; the entries keep theirs):";
      for (const std::string& why : leftOut) memo += "\r\n- " + why;
    }
    SetMemoText(memo);
  });
}

void TFormationAdvisor::BtnAICopyClick(const std::string&) {
  std::string text;
  const std::vector<std::string>& lines = form_.Form().Get(kMemo).Lines();
  // The lines are joined with LF only, not the CRLF used when the memo is filled.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  form_.Platform().SetClipboardText(text);
}

// ---- Applying a suggestion ----

std::vector<std::string> TFormationAdvisor::ApplyFormationParamsToUI(const TFormationParams& p) {
  FormModel& f = form_.Form();
  std::vector<std::string> leftOut;
  // Every value goes through the check Start makes of its entry: one the run would
  // refuse is not written (the entry keeps what it holds) and is named in `leftOut`.
  const auto offer = [&](const char* name, const std::string& text, bool notify = true) {
    std::string why;
    if (!StartWouldAccept(f, name, text, why)) {
      leftOut.push_back(why);
      return;
    }
    if (notify) f.SetText(name, text);
    else f.SetTextWithoutChange(name, text);
  };
  auto put = [&offer](const char* name, double v, int decimals) { offer(name, Fixed8(v, decimals)); };
  // Zero, negative and NaN values leave the entry as it is, since the comparison is false for all
  // three.
  auto putPositive = [&put](const char* name, double v, int decimals) {
    if (v > 0) put(name, v, decimals);
  };

  // The page is switched before any value is written. The values below fill the entries of every
  // pattern, whichever page is chosen.
  if (const char* page = PatternPageOf(p.PatternName)) f.SetActivePage("PcParams", page);

  // The pulse entries are written only when a positive peak current was suggested.
  if (p.IMax_A > 0) {
    const double d = p.Duration_ms;
    // The durations are derived from Duration_ms. Above 60000, durMs is 200 and tauMs is 500. For
    // 30000, durMs is 30 and tauMs is 3000. For 4000, durMs is 500 and tauMs is 2000. At 2000 or
    // below, both equal d.
    const double durMs = d > 60000 ? 200 : d > 10000 ? d / 1000 : d > 2000 ? 500 : d;
    const double tauMs = d > 60000 ? 500 : d > 5000 ? d / 10 : d > 2000 ? 2000 : d;

    put("EdGauMin", p.IMin_A, 3);
    put("EdGauMax", p.IMax_A, 3);
    put("EdGauSigma", p.Sigma, 3);
    put("EdGauMu", p.Mu, 2);
    // Only the Gaussian duration is clamped to 50..2000. A non-positive duration leaves every
    // duration entry as it is.
    if (d > 0) put("EdGauDur", std::clamp(durMs, 50.0, 2000.0), 0);

    put("EdSineMin", p.IMin_A, 3);
    put("EdSineMax", p.IMax_A, 3);
    putPositive("EdSineF", p.Freq_Hz, 2);

    put("EdDampMin", p.IMin_A, 3);
    put("EdDampMax", p.IMax_A, 3);
    putPositive("EdDampF", p.Freq_Hz, 2);
    if (d > 0) put("EdDampTau", tauMs, 0);
    offer("EdDampPhase", "0");

    put("EdTrapBaseA", p.BaseA_A, 3);
    put("EdTrapTopA", p.TopA_A, 3);
    putPositive("EdTrapRise", p.Rise_ms, 0);
    putPositive("EdTrapTopMs", p.TopMs, 0);
    putPositive("EdTrapFall", p.Fall_ms, 0);
    putPositive("EdTrapBottomMs", p.BaseMs, 0);

    put("EdTriMin", p.IMin_A, 3);
    put("EdTriMax", p.IMax_A, 3);
    putPositive("EdTriRiseMs", p.Rise_ms, 0);
    putPositive("EdTriFallMs", p.Fall_ms, 0);

    put("EdTopA", p.TopA_A, 3);
    put("EdBaseA", p.BaseA_A, 3);
    putPositive("EdRise", p.Rise_ms, 0);
    putPositive("EdTop", p.TopMs, 0);
    putPositive("EdFall", p.Fall_ms, 0);
    putPositive("EdBase", p.BaseMs, 0);

    put("EdSigI0", p.IMin_A, 3);
    put("EdSigI1", p.IMax_A, 3);
    if (d > 0) put("EdSigDur", durMs, 0);

    put("EdParaI0", p.IMin_A, 3);
    put("EdParaI1", p.IMax_A, 3);
    if (d > 0) put("EdParaDur", durMs, 0);

    put("EdTanBase", p.BaseA_A, 3);
    put("EdTanPeak", p.TopA_A, 3);
    putPositive("EdTanRise", p.Rise_ms, 0);
    putPositive("EdTanHold", p.TopMs, 0);
    putPositive("EdTanFall", p.Fall_ms, 0);

    // The exponential runs from the peak current down to the minimum.
    put("EdExpI0", p.IMax_A, 3);
    put("EdExpI1", p.IMin_A, 3);
    if (d > 0) put("EdExpDur", durMs, 0);

    // The CC current is ICC_A when it is positive, otherwise IMax_A. Using !(x > 0) also rejects
    // NaN.
    double ccA = p.ICC_A;
    if (!(ccA > 0)) ccA = p.IMax_A;
    if (!(ccA > 0)) ccA = 0.2 * form_.FChemP.Qn_Ah;
    put("edtCC_A", ccA, 3);
    put("edtVmax", p.VMax_V, 2);
    put("edtICC", ccA, 3);
    putPositive("edtIcut", p.ICut_A, 3);
  }

  // The voltage entries and the ramp checkbox change only when a positive maximum voltage was
  // suggested.
  if (p.VMax_V > 0) {
    put("edtVt", p.VMax_V, 2);
    put("edtV0", p.V0_V, 2);
    if (p.VRampUp_s > 0) offer("edtVRU", RoundedInt(p.VRampUp_s));
    if (p.VRampDown_s > 0) offer("edtVRD", RoundedInt(p.VRampDown_s));
    f.SetChecked("chkVRamp", p.UseVRamp);
  }

  if (p.IRampUp_s > 0) offer("edtRU", RoundedInt(p.IRampUp_s));
  if (p.IRampDown_s > 0) offer("edtRD", RoundedInt(p.IRampDown_s));
  // The current-ramp checkbox always takes the suggestion, even when no ramp times came with it.
  f.SetChecked("chkIRamp", p.UseIRamp);
  if (p.TotalMin > 0) offer("EdTotalMs", RoundedInt(p.TotalMin));

  // The power-source response time: written without its change notification, so the
  // time base is not recalculated from it here.
  const double responseMs = p.ResponseMs > 0 && p.ResponseMs <= 500 ? p.ResponseMs : 1.0;
  offer("edtFs", Fixed8(responseMs, 1), /*notify=*/false);

  if (!p.IStepText.empty()) offer("edtIStep", p.IStepText);
  if (!p.VStepText.empty()) offer("edtVsteps", p.VStepText);

  // The reference wave is redrawn once, after every accepted entry has been written.
  form_.waveform.preview.DrawReferenceWave();
  return leftOut;
}

}  // namespace voltaris
