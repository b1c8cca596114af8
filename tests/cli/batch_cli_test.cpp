// voltaris-cli run and sweep as processes: the files of a run, exit codes and messages, the
// sweep table against single runs, shards through GNU parallel, and export-chart.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "automation/script_runner.h"
#include "cli_process.h"
#include "common/csv_text.h"
#include "form/recording_platform.h"
#include "window/form_preview.h"

namespace {

using Row = std::vector<std::string>;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string, which
// ParseCsv turns into no rows at all.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// CSV lines into fields ("..." with doubled quotes inside).
std::vector<Row> ParseCsv(const std::string& text) {
  // A small state machine over the characters: `quoted` says whether the scan is inside a "..."
  // section, `field` and `row` collect the cell and the line being built. For example `a,"b""c"\n`
  // gives one row {a, b"c}.
  std::vector<Row> rows;
  Row row;
  std::string field;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one quote character; the extra `++i` skips the
      // second one so it does not close the section.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      // A quote outside quotes only switches quoting on; it is not kept in the cell, and any
      // characters read before it stay in the same field.
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\n') {
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
    } else {
      field += c;
    }
    any = true;
  }
  // A last line without a final newline is still a row. When the text ends in a newline, `field`
  // and `row` are both empty here and nothing is added, so "a\n" and "a" both give one row.
  if (any && (!field.empty() || !row.empty())) {
    row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

// A number cell as the program writes it: "." decimals, read back completely.
double Number(const std::string& cell) {
  // The cell must be consumed to its last character: "1.5" passes, while "1,5", "1.5 " or an empty
  // cell record a test failure (the parsed value, 0 for an empty cell, is still returned).
  char* end = nullptr;
  const double v = std::strtod(cell.c_str(), &end);
  EXPECT_FALSE(cell.empty());
  EXPECT_EQ(end, cell.c_str() + cell.size()) << "not a number: '" << cell << "'";
  return v;
}

// The figure columns in the order the sweep table writes them after the varied columns, so figure
// k sits at column (number of varied columns + 1 + k): with page, EdTopA and EdSineMax varied,
// SEI_nm is column 3 and Q_Ah column 6.
const std::vector<std::string> kFigureNames{"SEI_nm",     "t_done_min", "CE1_pct",    "Q_Ah", "E_Wh",
                                            "Temp_max_C", "psiHX_wear", "PsiHX_time", "Perf", "HxFactor"};
// Every usage error must print this line, whatever the subcommand of `run` or `sweep`.
constexpr const char* kUsageLine = "usage: voltaris-cli --script FILE";

class BatchCliTest : public CliTest {
 protected:
  // Each test gets its own data folder below the test directory, so the workspace files a run
  // reads or writes never come from another test or from the user's home.
  void SetUp() override {
    CliTest::SetUp();
    // A workspace of the test's own: runs without a session restore the seed session.
    xdg_ = (dir_ / "xdg").string();
    env_ = "XDG_DATA_HOME=" + xdg_ + " ";
  }

  // The message a script run of the window records for `script` (its first error).
  std::string WindowMessage(const std::string& script) {
    // Asks the window itself for the message: the script is run through the window automation with
    // a dump appended, and the first recorded message is returned. The CLI tests then require the
    // CLI to print exactly this text, so both paths share one wording.
    const Result r = RunScript(script + "dump window.json\n");
    EXPECT_EQ(r.code, 0) << r.err;
    const auto d = ReadJson("window.json");
    EXPECT_FALSE(d["messages"].empty());
    return d["messages"].empty() ? std::string() : d["messages"][0]["text"].get<std::string>();
  }

  std::string xdg_;
};

// One `run` of a one-minute sine pattern and everything it leaves in the output folder, checked
// file by file.
TEST_F(BatchCliTest, RunWritesMetricsRunAndProfileWithTheirHeaders) {
  const Result r = RunCli("run --set EdTotalMs=1 --page TsSine --out out/run1");
  ASSERT_EQ(r.code, 0) << r.err;
  // An empty stderr also proves that a successful run prints no warnings.
  EXPECT_EQ(r.err, "");  // no progress line: stderr is not a terminal

  // Only the three files: nothing temporary is left behind.
  std::vector<std::string> names;
  // The listing is sorted before comparing because directory iteration order is not specified.
  for (const auto& e : fs::directory_iterator(dir_ / "out/run1")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"metrics.json", "profile.csv", "run.csv"}));

  const auto m = ReadJson("out/run1/metrics.json");
  EXPECT_EQ(m["metrics"]["PatternName"], "sinusoidal");
  EXPECT_GT(m["metrics"]["Q_Ah"].get<double>(), 0.0);
  std::vector<std::string> figureNames;
  for (const auto& [k, v] : m["figures"].items()) figureNames.push_back(k);
  std::sort(figureNames.begin(), figureNames.end());
  std::vector<std::string> expected = kFigureNames;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(figureNames, expected);
  // The figures block repeats values of the metrics block; SEI_nm must be the same number in both.
  EXPECT_EQ(m["figures"]["SEI_nm"], m["metrics"]["SEI_nm"]);
  for (const char* key : {"t_done_s", "psiHX_wear", "PsiHX_time", "S_form", "Q_Ah", "E_Wh"})
    EXPECT_TRUE(m["sei_simulation"].contains(key)) << key;
  for (const char* memo : {"MemoChemMetrics", "MemoSimStats1", "MemoSimStats2"})
    EXPECT_FALSE(m["memos"][memo].get<std::string>().empty()) << memo;
  EXPECT_NE(m["memos"]["MemoChemMetrics"].get<std::string>().find("Perf= "), std::string::npos);
  // The inputs: the session as export writes it, with the override in it.
  EXPECT_EQ(m["session"]["schema"], "hx-sim-1.1");
  // EdTotalMs=1 becomes a total time of 60 s in the recorded session; the tests below find the
  // same factor of 60 (2 gives 120, 0.5 gives 30).
  EXPECT_EQ(m["session"]["timebase"]["tTotalS"].get<double>(), 60.0);

  // run.csv: the header, then evenly spaced rows over the whole minute, six numbers each.
  const std::vector<Row> run = ParseCsv(ReadText(dir_ / "out/run1/run.csv"));
  ASSERT_GT(run.size(), 3u);
  EXPECT_EQ(run[0], (Row{"t_s", "I_A", "V_V", "SEI_nm", "T_C", "SOC_pct"}));
  // The time step is taken from the first two data rows and then every row must lie on that grid:
  // row i holds (i - 1) × step within 1e-9, and the last one reaches 60 s.
  const double step = Number(run[2][0]) - Number(run[1][0]);
  EXPECT_GT(step, 0.0);
  EXPECT_LE(step, 1.0);
  for (size_t i = 1; i < run.size(); ++i) {
    ASSERT_EQ(run[i].size(), 6u) << "line " << i;
    for (const std::string& cell : run[i]) Number(cell);
    EXPECT_NEAR(Number(run[i][0]), static_cast<double>(i - 1) * step, 1e-9);
  }
  EXPECT_NEAR(Number(run.back()[0]), 60.0, 1e-9);
  // Column 3 is SEI_nm; a last value above the first shows the layer grew during the run.
  EXPECT_GT(Number(run.back()[3]), Number(run[1][3]));  // the SEI grew

  const std::string profile = ReadText(dir_ / "out/run1/profile.csv");
  EXPECT_EQ(profile.substr(0, profile.find('\n')), "t_s,I_A");
}

// With --pdf the run's formation report joins the three files: a whole, valid PDF.
TEST_F(BatchCliTest, RunWithPdfWritesTheFormationReport) {
  // With --pdf the report is written next to the other files in the output folder itself, here
  // out/report.pdf.
  const Result r = RunCli("run --set EdTotalMs=1 --page TsSine --pdf --out out");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string pdf = ReadText(dir_ / "out/report.pdf");
  ASSERT_TRUE(pdf.starts_with("%PDF-1.4")) << pdf.substr(0, 20);
  EXPECT_TRUE(pdf.ends_with("%%EOF"));
  EXPECT_NE(pdf.find("Energy & Formation Summary"), std::string::npos);
  // The structural check with qpdf runs only where qpdf is installed; without it the test relies
  // on the header, the trailer and the searched text.
  if (std::system("command -v qpdf >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("qpdf --check '" + (dir_ / "out/report.pdf").string() + "' >/dev/null").c_str()), 0);
  }
}

// The profile file of a run must equal, sample for sample, the wave a window builds for the same
// inputs, compared with exact floating-point equality.
TEST_F(BatchCliTest, ProfileIsTheReferenceWaveTheWindowBuildsAtStart) {
  ASSERT_EQ(RunCli("run --page TsSuper --set EdTotalMs=0.5 --out out").code, 0);
  const std::vector<Row> profile = ParseCsv(ReadText(dir_ / "out/profile.csv"));

  // The same inputs pressed into a window of this process, in the same workspace.
  ::setenv("XDG_DATA_HOME", xdg_.c_str(), 1);
  voltaris::RecordingPlatform platform;
  voltaris::TFormPreview form(platform);
  form.FormCreate();
  form.FormShow();
  voltaris::HeadlessHost host(form, platform);
  voltaris::ScriptRunner runner(form, platform, host);
  // The same inputs as the CLI arguments, given as script lines: page TsSuper on PcParams,
  // EdTotalMs 0.5, then the start button that builds the wave.
  ASSERT_EQ(runner.RunText("page PcParams TsSuper\nset EdTotalMs 0.5\nclick btnStart\n"), 0);
  ASSERT_TRUE(platform.messages.empty()) << platform.messages[0].text;

  // One header row plus one row per wave sample; the time of sample i is i / FFs, so the file's
  // time column is rebuilt from the form's sample rate rather than read from it.
  ASSERT_EQ(profile.size(), form.FWave.size() + 1);
  EXPECT_EQ(profile[0], (Row{"t_s", "I_A"}));
  for (size_t i = 0; i < form.FWave.size(); ++i) {
    ASSERT_EQ(Number(profile[i + 1][1]), form.FWave[i]) << "sample " << i;
    ASSERT_EQ(Number(profile[i + 1][0]), static_cast<double>(i) / form.FFs) << "sample " << i;
  }
}

TEST_F(BatchCliTest, SessionIsImportedAndOverridesFollowIt) {
  // A session saved by the window with EdTotalMs 2 is the input here; it must come back as 120 s.
  ASSERT_EQ(RunScript("set EdTotalMs 2\nexport-session " + (dir_ / "two.hxsim").string() + "\n").code, 0);
  // A session named relative to the current folder.
  ASSERT_EQ(RunCli("run two.hxsim --out a --quiet").code, 0);
  EXPECT_EQ(ReadJson("a/metrics.json")["session"]["timebase"]["tTotalS"].get<double>(), 120.0);
  // When --set names one control twice the last value wins: 1, then 0.5, giving 30 s.
  ASSERT_EQ(RunCli("run two.hxsim --set EdTotalMs=1 --set EdTotalMs=0.5 --out b").code, 0);
  EXPECT_EQ(ReadJson("b/metrics.json")["session"]["timebase"]["tTotalS"].get<double>(), 30.0);
}

TEST_F(BatchCliTest, UsageErrorsExitTwoWithTheUsageTextAndWriteNothing) {
  struct Case {
    std::string args;
    std::string message;
  };
  // Each case pairs arguments with a fragment of the expected message; the arguments are chosen so
  // that only one thing is wrong in each.
  const std::vector<Case> cases{
      {"run --set Bogus=1 --out out", "voltaris-cli run: unknown control: Bogus"},
      {"run --set EdTotalMs=1", "--out DIR is required"},
      {"run --set EdTotalMs --out out", "--set expects CONTROL=VALUE"},
      {"run --page TsNowhere --out out", "unknown pattern page: TsNowhere"},
      {"run --set lblSpeed=3 --out out", "lblSpeed is not an edit, combo box or trackbar"},
      {"run --set tbSpeed=fast --out out", "bad position: 'fast'"},
      {"run a.hxsim b.hxsim --out out", "more than one session file"},
      {"run --frobnicate --out out", "unknown option --frobnicate"},
      {"sweep --vary Bogus=1,2 --out out/t.csv", "voltaris-cli sweep: unknown control: Bogus"},
      {"sweep --vary EdTopA= --out out/t.csv", "--vary expects CONTROL=v1,v2"},
      {"sweep --pages TsSine,TsNowhere --out out/t.csv", "unknown pattern page: TsNowhere"},
      {"sweep --jobs 0 --out out/t.csv", "--jobs expects a whole number of at least 1"},
      {"sweep --shard 2/2 --out out/t.csv", "--shard expects K/N with 0 <= K < N"},
      {"sweep --shard 1 --out out/t.csv", "--shard expects K/N"},
      {"sweep --vary EdTopA=1,2", "--out table.csv is required"},
  };
  // For every case: exit code 2, the specific message, the usage line, and no output folder
  // created, so a usage error is detected before anything is written.
  for (const Case& c : cases) {
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(kUsageLine), std::string::npos) << c.args;
    EXPECT_FALSE(fs::exists(dir_ / "out")) << c.args;
  }
}

TEST_F(BatchCliTest, ABrokenOrMissingSessionExitsOneWithTheLoadersMessage) {
  // A session cut off in the middle of its JSON object; the second name, missing.hxsim, is never
  // created.
  std::ofstream(dir_ / "broken.hxsim") << "{\"schema\": \"hx-sim-1.1\", ";
  for (const std::string name : {"broken.hxsim", "missing.hxsim"}) {
    const std::string path = (dir_ / name).string();
    // The loader's message is taken from the window's import of the same file, so the CLI's stderr
    // must be exactly that text and a newline.
    const std::string message = WindowMessage("import-session " + path + "\n");
    const Result r = RunCli("run " + name + " --out out");
    EXPECT_EQ(r.code, 1) << name;
    EXPECT_EQ(r.err, message + "\n") << name;
    EXPECT_FALSE(fs::exists(dir_ / "out")) << name;
  }
}

TEST_F(BatchCliTest, ARunThatCannotStartExitsOneWithTheWindowsMessage) {
  // 100000 for EdTotalMs is refused by the window at start; the message is taken from there and
  // must name the impossibility.
  const std::string message = WindowMessage("set EdTotalMs 100000\nclick btnStart\n");
  ASSERT_NE(message.find("is not physically possible"), std::string::npos) << message;
  // A run refused at start exits 1 rather than 2: the arguments were valid, the run itself failed.
  const Result r = RunCli("run --set EdTotalMs=100000 --out out");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, message + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(BatchCliTest, SweepRowsComeInCombinationOrderAndEqualSingleRuns) {
  // Two pages, two EdTopA values and two EdSineMax values: 2 × 2 × 2 = 8 combinations, 9 rows with
  // the header.
  const std::string sweep = "sweep --set EdTotalMs=0.5 --pages TsSine,TsSuper --vary EdTopA=2,4 --vary EdSineMax=1.5,2.5";
  const Result r2 = RunCli(sweep + " --jobs 2 --out t2.csv");
  ASSERT_EQ(r2.code, 0) << r2.err;
  const Result r1 = RunCli(sweep + " --jobs 1 --out t1.csv");
  ASSERT_EQ(r1.code, 0) << r1.err;
  const std::string table = ReadText(dir_ / "t2.csv");
  // Byte equality of the two tables shows that parallel jobs neither reorder rows nor change any
  // figure.
  EXPECT_EQ(table, ReadText(dir_ / "t1.csv"));  // the number of jobs changes nothing

  const std::vector<Row> rows = ParseCsv(table);
  Row header{"page", "EdTopA", "EdSineMax"};
  header.insert(header.end(), kFigureNames.begin(), kFigureNames.end());
  header.push_back("error");
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0], header);
  // Combination order: pages outermost, then the --vary options in the order given, the last one
  // changing fastest.
  const std::vector<Row> combos{{"TsSine", "2", "1.5"},  {"TsSine", "2", "2.5"},  {"TsSine", "4", "1.5"},
                                {"TsSine", "4", "2.5"},  {"TsSuper", "2", "1.5"}, {"TsSuper", "2", "2.5"},
                                {"TsSuper", "4", "1.5"}, {"TsSuper", "4", "2.5"}};
  for (size_t i = 0; i < combos.size(); ++i) {
    const Row& row = rows[i + 1];
    ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(Row(row.begin(), row.begin() + 3), combos[i]) << "row " << i;
    EXPECT_EQ(row.back(), "") << "row " << i;
  }
  // The pages differ, and within the sine page the sine crest matters.
  EXPECT_NE(rows[1][3], rows[5][3]);
  // Column 6 is Q_Ah (3 varied columns, then SEI_nm, t_done_min, CE1_pct, Q_Ah); rows 1 and 2
  // differ only in EdSineMax, so the crest changes the charge.
  EXPECT_NE(rows[1][6], rows[2][6]);

  // Three rows against the same runs made alone: identical figures, to the last bit.
  for (size_t i : {0u, 3u, 6u}) {
    // Combinations 0, 3 and 6 cover both pages and both values of each varied control.
    const Row& c = combos[i];
    const std::string out = "single" + std::to_string(i);
    ASSERT_EQ(RunCli("run --set EdTotalMs=0.5 --page " + c[0] + " --set EdTopA=" + c[1] + " --set EdSineMax=" + c[2] +
                     " --out " + out)
                  .code,
              0);
    const auto figures = ReadJson(out + "/metrics.json")["figures"];
    for (size_t k = 0; k < kFigureNames.size(); ++k) {
      // A missing figure (an SEI that never stabilised) is null there and an empty cell here.
      const std::string& cell = rows[i + 1][3 + k];
      // A null figure in metrics.json must be an empty cell in the table; any other value must
      // read back as the very same double.
      if (figures[kFigureNames[k]].is_null())
        EXPECT_EQ(cell, "") << kFigureNames[k] << " row " << i;
      else
        EXPECT_EQ(Number(cell), figures[kFigureNames[k]].get<double>()) << kFigureNames[k] << " row " << i;
    }
  }
}

TEST_F(BatchCliTest, AFailingCombinationIsARowWithItsMessage) {
  // The message of the impossible EdTotalMs is taken from the window, as for the single run.
  const std::string message = WindowMessage("set EdTotalMs 100000\nclick btnStart\n");
  // The failing value sits between two good ones, so the table must keep going after it and keep
  // the given order on two jobs.
  const Result r = RunCli("sweep --vary EdTotalMs=0.5,100000,1 --jobs 2 --out t.csv");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<Row> rows = ParseCsv(ReadText(dir_ / "t.csv"));
  // Three values, three data rows; row 2 is the failing one.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2][0], "100000");
  EXPECT_EQ(rows[2].back(), message);
  // Every figure cell of the failing row is empty; only the varied value and the error message are
  // filled.
  for (size_t k = 1; k + 1 < rows[2].size(); ++k) EXPECT_EQ(rows[2][k], "") << k;
  for (size_t i : {1u, 3u}) {
    EXPECT_EQ(rows[i].back(), "");
    EXPECT_GT(Number(rows[i][4]), 0.0);  // Q_Ah
  }
  // Column 4 is Q_Ah here (one varied column, then SEI_nm, t_done_min, CE1_pct, Q_Ah); 0.5 against
  // 1 for EdTotalMs must give the smaller charge first.
  EXPECT_LT(Number(rows[1][4]), Number(rows[3][4]));  // the longer run takes more charge
}

TEST_F(BatchCliTest, ShardsThroughGnuParallelMakeTheWholeTable) {
  // GNU parallel is an external tool; without it the test is skipped rather than failed.
  if (std::system("command -v parallel >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed";
  const std::string sweep = std::string(VOLTARIS_CLI) + " sweep --set EdTotalMs=0.5 --pages TsSine,TsTri --vary EdSineMax=1.5,2,2.5 --jobs 1";
  // The full command line starts with the program path and a space; dropping that many characters
  // leaves only the arguments that RunCli expects.
  ASSERT_EQ(RunCli(sweep.substr(std::string(VOLTARIS_CLI).size() + 1) + " --out whole.csv").code, 0);
  // The environment prefix goes before `parallel`, so each shard process gets the same workspace;
  // `{}` is replaced by 0, 1 and 2, making three shards of three.
  const std::string cmd = "cd " + dir_.string() + " && " + env_ + "parallel --will-cite -j 2 " + sweep +
                          " --shard {}/3 --out shard{}.csv ::: 0 1 2";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  std::vector<Row> whole = ParseCsv(ReadText(dir_ / "whole.csv"));
  ASSERT_EQ(whole.size(), 7u);
  std::vector<Row> merged;
  // Two pages times three crests give six combinations; each shard file has a header and two rows.
  for (int k = 0; k < 3; ++k) {
    std::vector<Row> part = ParseCsv(ReadText(dir_ / ("shard" + std::to_string(k) + ".csv")));
    ASSERT_EQ(part.size(), 3u) << "shard " << k;
    EXPECT_EQ(part[0], whole[0]);
    // Shard k holds the combinations k and k + 3.
    EXPECT_EQ(part[1], whole[1 + k]);
    EXPECT_EQ(part[2], whole[4 + k]);
    merged.insert(merged.end(), part.begin() + 1, part.end());
  }
  // Both sides are sorted without their headers, so the comparison checks that the shards together
  // hold every row of the whole table exactly once.
  whole.erase(whole.begin());
  std::sort(merged.begin(), merged.end());
  std::sort(whole.begin(), whole.end());
  EXPECT_EQ(merged, whole);
}

TEST_F(BatchCliTest, ExportChartWritesEverySeriesOfALiveChartAfterARun) {
  // A short run driven to its end, two charts exported (one into a folder that the export must
  // create), then a full dump that holds each chart's series for comparison.
  const Result r = RunScript(
      "set EdTotalMs 0.5\n"
      "click btnStart\n"
      "run-to-end\n"
      "export-chart chI chI.csv\n"
      "export-chart chSim out/chSim.csv\n"
      "dump d.json full\n");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto d = ReadJson("d.json");
  for (const auto& [chart, file] : std::map<std::string, std::string>{{"chI", "chI.csv"}, {"chSim", "out/chSim.csv"}}) {
    const auto& series = d["charts"][chart]["series"];
    const std::vector<Row> rows = ParseCsv(ReadText(dir_ / file));
    ASSERT_FALSE(rows.empty()) << chart;
    // Each series takes two columns, x then y, so a chart of n series has 2n header cells.
    ASSERT_EQ(rows[0].size(), 2 * series.size()) << chart;
    size_t longest = 0;
    for (size_t s = 0; s < series.size(); ++s) {
      const std::string title = series[s]["title"].get<std::string>().empty() ? series[s]["name"].get<std::string>()
                                                                               : series[s]["title"].get<std::string>();
      // A column header starts with the series title (or the name when the title is empty) and a
      // space; the unit follows that space.
      EXPECT_EQ(rows[0][2 * s].rfind(title + " ", 0), 0u) << rows[0][2 * s];
      EXPECT_EQ(rows[0][2 * s + 1].rfind(title + " ", 0), 0u) << rows[0][2 * s + 1];
      const auto& data = series[s]["data"];
      longest = std::max(longest, data.size());
      for (size_t i = 0; i < data.size(); ++i) {
        ASSERT_EQ(Number(rows[i + 1][2 * s]), data[i][0].get<double>()) << chart << " " << title << " " << i;
        ASSERT_EQ(Number(rows[i + 1][2 * s + 1]), data[i][1].get<double>()) << chart << " " << title << " " << i;
      }
      // Series shorter than the longest are padded with empty cells down to the last row.
      for (size_t i = data.size(); i + 1 < rows.size(); ++i) EXPECT_EQ(rows[i + 1][2 * s], "");
    }
    // The row count is the longest series plus the header, so no series is cut and no extra rows
    // are written.
    EXPECT_EQ(rows.size(), longest + 1) << chart;
    EXPECT_GT(longest, 10u) << chart;
  }
  // The time axis gives the x unit, the current axis the y unit.
  const std::vector<Row> sim = ParseCsv(ReadText(dir_ / "out/chSim.csv"));
  // On chSim the first series' y column is titled with its name and "(A)", taken from the current
  // axis.
  EXPECT_NE(std::find(sim[0].begin(), sim[0].end(), d["charts"]["chSim"]["series"][0]["title"].get<std::string>() +
                                                         " (A)"),
            sim[0].end());

  // A bad export is a script error with code 2, naming the script line; none of the three attempts
  // may create x.csv.
  Result bad = RunScript("export-chart chNowhere x.csv\n");
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(bad.err, "script:1: unknown control: chNowhere\n");
  bad = RunScript("export-chart EdTotalMs x.csv\n");
  EXPECT_EQ(bad.err, "script:1: EdTotalMs is not a chart\n");
  bad = RunScript("export-chart chI\n");
  EXPECT_EQ(bad.err, "script:1: export-chart expects a chart and a file name\n");
  EXPECT_FALSE(fs::exists(dir_ / "x.csv"));
}

// ---- Reproducible batch runs ----

class ReproducibleRunTest : public BatchCliTest {
 protected:
  // Points the settings file at a path inside the test folder, so the test can see whether
  // anything writes it.
  void SetUp() override {
    BatchCliTest::SetUp();
    ini_ = dir_ / "settings" / "Kelvane.ini";
    fs::create_directories(ini_.parent_path());
    // Added to the environment prefix used for every process this fixture starts.
    env_ += "VOLTARIS_INI=" + ini_.string() + " ";
  }
  fs::path ini_;
};

// A window session that picks another chemistry (remembered in the settings file) and saves
// a longer session (the workspace's recent session) changes nothing in a later batch run,
// and the batch run changes neither file.
TEST_F(ReproducibleRunTest, ARunAfterAWindowSessionGivesTheBytesOfAFreshOne) {
  // `--quiet` and a fixed page and length; only the output folder changes between the runs below.
  const std::string run = "run --page TsSine --set EdTotalMs=0.5 --quiet --out ";
  ASSERT_EQ(RunCli(run + "fresh").code, 0);
  // The batch run must not create the settings file that the window uses.
  EXPECT_FALSE(fs::exists(ini_));  // the batch run wrote no settings file

  // The window picks chemistry entry 4 and saves a shorter session, which the window remembers in
  // the settings file and in the workspace's recent-session file.
  const Result window = RunScript("select cbSEI 4\nset EdTotalMs 0.2\nexport-session " + (dir_ / "short.hxsim").string() +
                                  "\ndump window.json\nquit\n");
  ASSERT_EQ(window.code, 0) << window.err;
  // The picked chemistry is read from the dump and then looked for in the settings file, so the
  // window really did remember it before the second batch run.
  const std::string picked = ReadJson("window.json")["state"]["FLastZaruVedh"].get<std::string>();
  ASSERT_TRUE(picked.ends_with("LTO_20Ah.hxchem")) << picked;
  const std::string settings = ReadText(ini_);
  ASSERT_NE(settings.find("ZaruVedh=" + picked), std::string::npos) << settings;
  const fs::path recent = fs::path(xdg_) / "HalvoraPreview" / "recent_session.txt";
  const std::string recentText = ReadText(recent);
  ASSERT_NE(recentText.find("short.hxsim"), std::string::npos);

  // After the window session the same run must produce byte-identical files, and both remembered
  // files must be left exactly as they were.
  ASSERT_EQ(RunCli(run + "after").code, 0);
  for (const char* file : {"metrics.json", "run.csv", "profile.csv"})
    EXPECT_EQ(ReadText(dir_ / "after" / file), ReadText(dir_ / "fresh" / file)) << file;
  EXPECT_EQ(ReadText(ini_), settings);
  EXPECT_EQ(ReadText(recent), recentText);

  // What the run was made from: the program, the seed session and the seed LFP chemistry.
  const auto m = ReadJson("after/metrics.json");
  // metrics.json records its inputs: the program version, the seed session and the seed chemistry
  // file with its SHA-256 as 64 hex digits.
  EXPECT_EQ(m["program"]["version"], VOLTARIS_VERSION);
  EXPECT_TRUE(m["session_file"]["file"].get<std::string>().ends_with("sessions/seed.hxsim")) << m["session_file"];
  EXPECT_EQ(m["chemistry"]["name"], "LFP_21700");  // the seed chemistry document's name
  EXPECT_TRUE(m["chemistry"]["file"].get<std::string>().ends_with("lfp_default.hxchem")) << m["chemistry"];
  EXPECT_EQ(m["chemistry"]["sha256"].get<std::string>().size(), 64u);

  // A session named on the command line is the one recorded, and it is not remembered.
  ASSERT_EQ(RunCli("run short.hxsim --page TsSine --quiet --out named").code, 0);
  // EdTotalMs 0.2 in short.hxsim gives 12 s, so the named session was used; the recent-session
  // file still holds what the window wrote.
  EXPECT_EQ(ReadJson("named/metrics.json")["session"]["timebase"]["tTotalS"].get<double>(), 12.0);
  EXPECT_TRUE(ReadJson("named/metrics.json")["session_file"]["file"].get<std::string>().ends_with("/short.hxsim"));
  EXPECT_EQ(ReadText(recent), recentText);
}

// The same sweep, before and after a window session, on one and on two jobs: one table.
TEST_F(ReproducibleRunTest, SweepTablesDoNotDependOnTheWindowOrTheJobs) {
  // A sweep before and one after a window session that changes the chemistry and the time, the
  // second on two jobs; both tables must be equal byte for byte.
  const std::string sweep = "sweep --set EdTotalMs=0.3 --pages TsSine,TsSuper --vary EdSineMax=1.5,2.5 --out ";
  ASSERT_EQ(RunCli(sweep + "t1.csv --jobs 1").code, 0);
  ASSERT_EQ(RunScript("select cbSEI 6\nset EdTotalMs 3\nexport-session " + (dir_ / "long.hxsim").string() + "\nquit\n").code, 0);
  ASSERT_EQ(RunCli(sweep + "t2.csv --jobs 2").code, 0);
  EXPECT_EQ(ReadText(dir_ / "t2.csv"), ReadText(dir_ / "t1.csv"));
}

TEST_F(ReproducibleRunTest, ChemistryByFileOrLibraryNameIsRecordedWithItsDigest) {
  // The library chemistry is also copied under another name into the test folder to be named by
  // path.
  const std::string lib = std::string(VOLTARIS_CHEM_DIR) + "/NCA_18650.hxchem";
  ASSERT_TRUE(fs::exists(lib)) << lib;
  fs::copy_file(lib, dir_ / "mine.hxchem");
  const std::string run = "run --page TsSine --set EdTotalMs=0.3 --quiet ";
  for (const std::string chem : {"NCA_18650", "'NCA \xE2\x80\x93 NCA_18650'", "mine.hxchem"}) {
    // Each run writes to a folder named by the length of its argument; "NCA_18650" has nine
    // characters, so its run lands in out9, the reference for the other two.
    const std::string out = "out" + std::to_string(chem.size());
    const Result r = RunCli(run + "--chem " + chem + " --out " + out);
    ASSERT_EQ(r.code, 0) << chem << r.err;
    const auto m = ReadJson(out + "/metrics.json");
    const std::string file = m["chemistry"]["file"].get<std::string>();
    EXPECT_TRUE(file.ends_with(chem == "mine.hxchem" ? "/mine.hxchem" : "/NCA_18650.hxchem")) << file;
    // The digest is the one sha256sum gives for the file's bytes.
    ASSERT_EQ(std::system(("sha256sum '" + file + "' | cut -c1-64 > " + (dir_ / "sum.txt").string()).c_str()), 0);
    // sha256sum's first 64 characters and a newline must equal the recorded digest.
    EXPECT_EQ(m["chemistry"]["sha256"].get<std::string>() + "\n", ReadText(dir_ / "sum.txt")) << chem;
    EXPECT_NE(m["chemistry"]["name"], "LFP") << chem;
    // Whether named by library name, by the quoted name or by path, the same chemistry must give
    // the same run.csv.
    EXPECT_EQ(ReadText(dir_ / out / "run.csv"), ReadText(dir_ / "out9" / "run.csv")) << chem;  // one chemistry
  }
  // Without --chem the seed chemistry is used, and its run must differ, which shows that --chem
  // took effect.
  ASSERT_EQ(RunCli(run + "--out lfp").code, 0);
  EXPECT_NE(ReadText(dir_ / "lfp/run.csv"), ReadText(dir_ / "out9/run.csv"));

  // A near miss of a library name is a usage error (code 2) that names the nearest library
  // entries.
  const Result unknown = RunCli(run + "--chem NCA_1865 --out bad");
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.err.find("unknown chemistry: NCA_1865 (nearest in the library: NCA_18650, "), std::string::npos)
      << unknown.err;
  // A path that does not exist is a run failure (code 1) naming the file; neither case writes the
  // output folder.
  const Result missing = RunCli(run + "--chem nowhere/x.hxchem --out bad");
  EXPECT_EQ(missing.code, 1) << missing.err;
  EXPECT_NE(missing.err.find("x.hxchem"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(dir_ / "bad"));
}

// ---- voltaris-cli optimize ----

struct History {
  // The history rows of an optimisation, with the header kept apart so columns can be found by
  // name.
  std::vector<Row> rows;  // without the header
  Row header;
  // Returns the index of the named header cell; a missing name records a test failure.
  size_t Column(const std::string& name) const {
    const auto it = std::find(header.begin(), header.end(), name);
    EXPECT_NE(it, header.end()) << name;
    return static_cast<size_t>(it - header.begin());
  }
};

class OptimizeCliTest : public BatchCliTest {
 protected:
  // Splits history.csv of the given output folder into header and rows; an empty or missing file
  // gives an empty History.
  History ReadHistory(const std::string& dir) {
    std::vector<Row> all = ParseCsv(ReadText(dir_ / dir / "history.csv"));
    History h;
    if (all.empty()) return h;
    h.header = all.front();
    h.rows.assign(all.begin() + 1, all.end());
    return h;
  }
};

// One parameter, the sine crest: SEI grows with it, the charge too; the thinnest SEI that
// still delivers a given charge lies where the charge constraint just holds. A fine sweep
// of the same range finds it; the optimiser must land as close without leaving the bounds
// or breaking the constraint.
TEST_F(OptimizeCliTest, FindsTheOptimumAFineSweepFindsWithinBoundsAndConstraint) {
  // The same page and length for the sweep and for the optimiser, so their figures are comparable.
  const std::string common = " --page TsSine --set EdTotalMs=0.3";
  std::string values;
  // 41 crests from 1.00 to 3.00 in steps of 0.05: each value printed with six decimals and cut to
  // four characters, so 1.05 becomes "1.05".
  for (int k = 0; k <= 40; ++k) values += (k ? "," : "") + std::to_string(1.0 + 0.05 * k).substr(0, 4);
  ASSERT_EQ(RunCli("sweep" + common + " --vary EdSineMax=" + values + " --jobs 2 --out fine.csv").code, 0);
  const std::vector<Row> fine = ParseCsv(ReadText(dir_ / "fine.csv"));
  ASSERT_EQ(fine.size(), 42u);
  // The limit: the charge of the sweep's middle point.
  const double qLimit = Number(fine[21][4]);
  double sweepBest = 1e300;
  for (size_t i = 1; i < fine.size(); ++i)
    if (Number(fine[i][4]) >= qLimit) sweepBest = std::min(sweepBest, Number(fine[i][1]));
  ASSERT_LT(sweepBest, 1e300);

  // The limit is written as the program writes numbers, so the optimiser's constraint uses the
  // same value the sweep read back.
  const std::string limit = voltaris::CsvNumber(qLimit);
  // Bounds 1 to 3 match the sweep's range; 24 runs and seed 7 keep the result repeatable.
  const Result r = RunCli("optimize" + common + " --param EdSineMax=1:3 --minimize SEI_nm --constraint \"Q_Ah>=" +
                          limit + "\" --budget 24 --jobs 2 --seed 7 --out opt");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto summary = ReadJson("opt/summary.json");
  EXPECT_TRUE(summary["feasible"].get<bool>());
  const double best = summary["best_figures"]["SEI_nm"].get<double>();
  const double crest = summary["best_point"]["EdSineMax"].get<double>();
  EXPECT_LE(summary["runs_used"].get<int>(), 24);
  EXPECT_GE(summary["best_figures"]["Q_Ah"].get<double>(), qLimit);
  // No worse than the fine sweep's best by more than a sweep step's worth of SEI.
  EXPECT_LE(best, sweepBest + 0.5 * std::fabs(Number(fine[22][1]) - Number(fine[21][1])) + 1e-12) << crest;

  const History h = ReadHistory("opt");
  ASSERT_EQ(h.rows.size(), summary["runs_used"].get<size_t>());
  EXPECT_EQ(h.header[0], "run");
  EXPECT_EQ(h.header[2], "EdSineMax");
  const size_t feasible = h.Column("feasible"), bestSoFar = h.Column("best_so_far"), q = h.Column("Q_Ah"),
               sei = h.Column("SEI_nm");
  // Recomputes the best feasible SEI seen so far, row by row, to check the history's own running
  // column.
  double running = 1e300;
  for (size_t i = 0; i < h.rows.size(); ++i) {
    const Row& row = h.rows[i];
    EXPECT_EQ(row[0], std::to_string(i + 1));
    const double x = Number(row[2]);
    EXPECT_GE(x, 1.0);
    EXPECT_LE(x, 3.0);
    // A run is feasible exactly when its charge reaches the limit, written "yes" or "no".
    EXPECT_EQ(row[feasible], Number(row[q]) >= qLimit ? "yes" : "no") << i;
    if (row[feasible] == "yes") running = std::min(running, Number(row[sei]));
    // Until the first feasible run the best_so_far cell stays empty; afterwards it equals the
    // running minimum.
    if (running < 1e300)
      EXPECT_EQ(Number(row[bestSoFar]), running) << i;
    else
      EXPECT_EQ(row[bestSoFar], "") << i;
  }
  EXPECT_EQ(running, best);
  for (const char* file : {"best.hxsim", "best/metrics.json", "best/run.csv"})
    EXPECT_TRUE(fs::exists(dir_ / "opt" / file)) << file;
  EXPECT_FALSE(fs::exists(dir_ / "opt/best/report.pdf"));
}

TEST_F(OptimizeCliTest, AnInfeasibleProblemExitsOneAndKeepsTheLeastViolatingPoint) {
  // A charge of 1000 Ah is out of reach in 8 runs, so no point can be feasible.
  const Result r = RunCli("optimize --page TsSine --set EdTotalMs=0.3 --param EdSineMax=1:2.5 --minimize SEI_nm "
                          "--constraint \"Q_Ah>=1000\" --budget 8 --jobs 2 --out opt");
  ASSERT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("No feasible point within the budget of 8 runs"), std::string::npos) << r.err;
  const auto summary = ReadJson("opt/summary.json");
  EXPECT_FALSE(summary["feasible"].get<bool>());
  // The least violating run is the one of the most charge, and its session is kept.
  const History h = ReadHistory("opt");
  ASSERT_FALSE(h.rows.empty());
  const size_t q = h.Column("Q_Ah");
  // With only a lower bound on Q_Ah, the least violating run is the one with the most charge.
  size_t most = 0;
  for (size_t i = 0; i < h.rows.size(); ++i) {
    EXPECT_EQ(h.rows[i][h.Column("feasible")], "no");
    if (Number(h.rows[i][q]) > Number(h.rows[most][q])) most = i;
  }
  // best_run counts runs from 1, so row index `most` is run most + 1.
  EXPECT_EQ(summary["best_run"].get<size_t>(), most + 1);
  EXPECT_TRUE(fs::exists(dir_ / "opt/best.hxsim"));
  EXPECT_EQ(ReadJson("opt/best/metrics.json")["figures"]["Q_Ah"].get<double>(), Number(h.rows[most][q]));
}

TEST_F(OptimizeCliTest, TheSameSeedGivesTheSameHistoryOnOneOrTwoJobs) {
  // Two parameters, a maximisation and a constraint, with seed 3; the runs below differ only in
  // jobs, folder and seed.
  const std::string cmd = "optimize --page TsSine --set EdTotalMs=0.3 --param EdSineMax=1:3 --param EdSineF=0.5:5 "
                          "--maximize Q_Ah --constraint \"SEI_nm<=1000\" --budget 14 --seed 3 --out ";
  ASSERT_EQ(RunCli(cmd + "one --jobs 1").code, 0);
  ASSERT_EQ(RunCli(cmd + "two --jobs 2").code, 0);
  const std::string one = ReadText(dir_ / "one/history.csv");
  EXPECT_EQ(one, ReadText(dir_ / "two/history.csv"));
  EXPECT_EQ(ReadJson("one/summary.json")["best_point"], ReadJson("two/summary.json")["best_point"]);
  EXPECT_EQ(ReadText(dir_ / "one/best.hxsim"), ReadText(dir_ / "two/best.hxsim"));
  // Another seed starts from another sample.
  ASSERT_EQ(RunCli(cmd + "other --jobs 2 --seed 4").code, 0);
  // A different seed must give a different history.
  EXPECT_NE(ReadText(dir_ / "other/history.csv"), one);
}

// best.hxsim is a session the window loads and `run` re-runs to the best run's figures.
TEST_F(OptimizeCliTest, BestSessionReRunsToTheSameFigures) {
  // Two parameters, one of them EdTotalMs, which the --set also names; the best session must carry
  // the optimiser's value.
  const Result r = RunCli("optimize --page TsSine --set EdTotalMs=0.3 --param EdSineMax=1:2.5 --param EdTotalMs=0.2:0.4 "
                          "--minimize SEI_nm --budget 6 --jobs 2 --pdf --out opt");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto summary = ReadJson("opt/summary.json");
  EXPECT_TRUE(ReadText(dir_ / "opt/best/report.pdf").starts_with("%PDF-1.4"));
  // The session alone holds both parameters (the page comes with the command line).
  ASSERT_EQ(RunCli("run opt/best.hxsim --page TsSine --out again").code, 0);
  // Re-running best.hxsim must reproduce the summary's figures and the run file exactly.
  EXPECT_EQ(ReadJson("again/metrics.json")["figures"], summary["best_figures"]);
  EXPECT_EQ(ReadText(dir_ / "again/run.csv"), ReadText(dir_ / "opt/best/run.csv"));
  // The command the summary gives re-runs it too.
  std::string rerun = summary["rerun"].get<std::string>();
  ASSERT_TRUE(rerun.starts_with("voltaris-cli ") && rerun.ends_with(" --out DIR")) << rerun;
  // "voltaris-cli " is 13 characters and " DIR" 4, so the cut leaves the arguments ending in
  // "--out", to which a real folder is appended.
  rerun = rerun.substr(13, rerun.size() - 13 - 4) + " again2";
  ASSERT_EQ(RunCli(rerun).code, 0) << rerun;
  EXPECT_EQ(ReadJson("again2/metrics.json")["figures"], summary["best_figures"]);
  // The window's Load Json of a session takes it.
  const Result load = RunScript("import-session " + (dir_ / "opt/best.hxsim").string() + "\ndump w.json\n");
  ASSERT_EQ(load.code, 0) << load.err;
  // The window imports best.hxsim without messages and shows the best crest as its entry text,
  // written the way CsvNumber writes it.
  EXPECT_TRUE(ReadJson("w.json")["messages"].empty());
  EXPECT_EQ(ReadJson("w.json")["controls"]["EdSineMax"]["text"].get<std::string>(),
            voltaris::CsvNumber(summary["best_point"]["EdSineMax"].get<double>()));
}

TEST_F(OptimizeCliTest, UsageErrorsExitTwoAndWriteNothing) {
  struct Case {
    std::string args;
    std::string message;
  };
  // A valid length and output folder; each case then adds the one broken option.
  const std::string base = "optimize --set EdTotalMs=0.3 --out out ";
  const std::vector<Case> cases{
      {base + "--param EdSineMax=1:3 --minimize SEI_mm", "unknown figure: SEI_mm"},
      {base + "--param EdSineMax=1:3 --minimize SEI_nm --constraint \"Tmax<=40\"", "unknown figure: Tmax"},
      {base + "--param EdBogus=1:3 --minimize SEI_nm", "unknown control: EdBogus"},
      {base + "--param EdSineMax=3:3 --minimize SEI_nm", "--param EdSineMax: LOW must be below HIGH"},
      {base + "--param EdSineMax=3:1 --minimize SEI_nm", "--param EdSineMax: LOW must be below HIGH"},
      {base + "--param EdTotalMs=-5:10 --minimize SEI_nm", "--param EdTotalMs: the bound -5 is outside what the entry accepts"},
      {base + "--param EdSineMax=1:3 --minimize SEI_nm --budget 0", "--budget expects a whole number of at least 1"},
      {base + "--param EdSineMax=1:3 --minimize SEI_nm --budget x", "--budget expects a whole number of at least 1"},
      {base + "--param EdSineMax=1 --minimize SEI_nm", "--param expects CONTROL=LOW:HIGH"},
      {base + "--param EdSineMax=1:3", "--minimize FIGURE or --maximize FIGURE is required"},
      {base + "--minimize SEI_nm", "at least one --param"},
      {base + "--param EdSineMax=1:3 --minimize SEI_nm --constraint \"SEI_nm<40\"", "--constraint expects"},
      {base + "--param EdSineMax=1:3 --minimize SEI_nm --algorithm simplex", "unknown algorithm: simplex"},
      {base + "--param cbSEI=1:3 --minimize SEI_nm", "cbSEI is not an edit"},
      {base + "--param EdSineMax=1:3 --minimize SEI_nm --chem NoSuchCell", "unknown chemistry: NoSuchCell"},
      {"optimize --param EdSineMax=1:3 --minimize SEI_nm", "--out DIR is required"},
  };
  // Every case exits 2 with the optimize prefix on the message and the optimize usage line, and
  // creates no output folder.
  for (const Case& c : cases) {
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_NE(r.err.find("voltaris-cli optimize: " + c.message), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find("voltaris-cli optimize [SESSION.hxsim]"), std::string::npos) << c.args;
    EXPECT_FALSE(fs::exists(dir_ / "out")) << c.args;
  }
}

}  // namespace
