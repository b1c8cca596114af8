#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ai/claude_api.h"
#include "config/ini_file.h"
#include "loopback_http_server.h"

namespace voltaris {
namespace {

using testing_support::LoopbackHttpServer;
using testing_support::ScopedAiSettings;

// The client the window would build: defaults plus the settings file's [Claude] section.
TClaudeAPI ClientFromSettings(const std::shared_ptr<TUiThreadQueue>& queue = {}, int timeoutSec = 5) {
  TClaudeAPIConfig config = LoadClaudeConfig(FindIniPath(std::filesystem::temp_directory_path()));
  config.TimeoutSec = timeoutSec;
  return TClaudeAPI(config, queue);
}

TEST(ClaudeConfig, DefaultsEndpointAndConstructorClamps) {
  const TClaudeAPIConfig d = TClaudeAPIConfig::Default();
  EXPECT_EQ(d.APIKey, "");
  EXPECT_EQ(d.ProxyURL, "");
  EXPECT_EQ(d.Model, "claude-haiku-4-5-20251001");
  EXPECT_EQ(d.MaxTokens, 4096);
  EXPECT_EQ(d.TimeoutSec, 30);
  EXPECT_EQ(d.Endpoint(), CLAUDE_API_URL);
  EXPECT_EQ(std::string(CLAUDE_API_URL).substr(0, 8), "https://");
  EXPECT_NE(std::string(CLAUDE_API_URL).find("/v1/messages"), std::string::npos);
  TClaudeAPIConfig p = d;
  p.ProxyURL = "http://127.0.0.1:9/x";
  EXPECT_EQ(p.Endpoint(), "http://127.0.0.1:9/x");

  struct Case {
    std::string model;
    int maxTokens, timeoutSec;
    std::string wantModel;
    int wantMaxTokens, wantTimeout;
  };
  const Case cases[] = {
      {"", 0, 0, "claude-haiku-4-5-20251001", 4096, 30},
      {"m", -5, -1, "m", 4096, 30},
      {"m", 1, 1, "m", 1, 1},
      {"other-model", 100, 7, "other-model", 100, 7},
  };
  for (const Case& c : cases) {
    TClaudeAPIConfig cfg;
    cfg.Model = c.model;
    cfg.MaxTokens = c.maxTokens;
    cfg.TimeoutSec = c.timeoutSec;
    const TClaudeAPI api(cfg);
    EXPECT_EQ(api.Config().Model, c.wantModel);
    EXPECT_EQ(api.Config().MaxTokens, c.wantMaxTokens);
    EXPECT_EQ(api.Config().TimeoutSec, c.wantTimeout);
  }
}

TEST(ClaudeConfig, SettingsFileGivesKeyAndProxyAndTheEnvironmentOnlyAMissingKey) {
  {
    ScopedAiSettings ini("http://127.0.0.1:1/v1/messages", "ini-key", "cfg1");
    ::setenv("ANTHROPIC_API_KEY", "env-key", 1);
    const TClaudeAPIConfig c = LoadClaudeConfig(FindIniPath("/nonexistent"));
    EXPECT_EQ(c.APIKey, "ini-key");
    EXPECT_EQ(c.ProxyURL, "http://127.0.0.1:1/v1/messages");
    EXPECT_EQ(c.Endpoint(), "http://127.0.0.1:1/v1/messages");
    EXPECT_EQ(c.Model, "claude-haiku-4-5-20251001");
  }
  {
    ScopedAiSettings ini("", "", "cfg2");
    ::setenv("ANTHROPIC_API_KEY", "env-key", 1);
    EXPECT_EQ(LoadClaudeConfig(FindIniPath("/nonexistent")).APIKey, "env-key");
    ::unsetenv("ANTHROPIC_API_KEY");
    const TClaudeAPIConfig c = LoadClaudeConfig(FindIniPath("/nonexistent"));
    EXPECT_EQ(c.APIKey, "");
    EXPECT_EQ(c.Endpoint(), CLAUDE_API_URL);
  }
}

TEST(ClaudeRequestBody, CompactPureAsciiInMemberOrderWithUnicodeEscapes) {
  TClaudeAPIConfig cfg;
  cfg.MaxTokens = 123;
  const TClaudeAPI api(cfg);
  // No system member for an empty system prompt.
  EXPECT_EQ(api.BuildRequestBody("", "Hi"),
            R"({"model":"claude-haiku-4-5-20251001","max_tokens":123,"messages":[{"role":"user","content":"Hi"}]})");
  // Turkish letters, line breaks, a tab, quote, backslash and slash; a character beyond
  // U+FFFF as a surrogate pair.
  const std::string body = api.BuildRequestBody("Sen bir m\u00FChendissin.\r\nK\u0131sa yaz.",
                                                "a\"b\\c/d\te \u015Fey \U0001F600 \u00B0C");
  EXPECT_EQ(body,
            R"({"model":"claude-haiku-4-5-20251001","max_tokens":123,)"
            R"("system":"Sen bir m\u00FChendissin.\u000D\u000AK\u0131sa yaz.",)"
            R"("messages":[{"role":"user","content":"a\"b\\c/d\u0009e \u015Fey \uD83D\uDE00 \u00B0C"}]})");
  for (char ch : body) EXPECT_LT(static_cast<unsigned char>(ch), 128u);
}

constexpr const char* kNoText = "JSON parse error: the answer's first \"content\" element has no \"text\"";
constexpr const char* kTooDeep = "JSON parse error: the answer is nested more than 256 levels deep";

struct ParseCase {
  const char* name;
  std::string response;
  std::string answer;
  std::string error;
};

TEST(ClaudeParseResponse, AnswerOrErrorTextsVerbatim) {
  const ParseCase cases[] = {
      {"text of the first element", R"({"content":[{"type":"text","text":"Merhaba"},{"text":"ignored"}]})", "Merhaba", ""},
      {"error with message", R"({"type":"error","error":{"type":"overloaded","message":"Overloaded"}})", "", "API error: Overloaded"},
      {"error without message", R"({"error":{"type":"x"}})", "", "API error"},
      {"error wins over content", R"({"error":{"message":"m"},"content":[{"text":"t"}]})", "", "API error: m"},
      {"empty content", R"({"content":[]})", "", "Empty response"},
      {"no content", R"({"id":"x"})", "", "Empty response"},
      {"first element without text", R"({"content":[{"type":"tool_use"},{"text":"t"}]})", "", kNoText},
      {"first element not an object", R"({"content":["t"]})", "", kNoText},
      {"not JSON", "<html>Bad Gateway</html>", "", "JSON parse error: <html>Bad Gateway</html>"},
      {"JSON but not an object", "[1,2]", "", "JSON parse error: [1,2]"},
      {"empty text", "", "", "JSON parse error: "},
      {"nested deeper than 256 levels", std::string(1000000, '[') + std::string(1000000, ']'), "", kTooDeep},
  };
  for (const ParseCase& c : cases) {
    std::string answer = "stale", error = "stale";
    TClaudeAPI::ParseResponse(c.response, answer, error);
    EXPECT_EQ(answer, c.answer) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(ClaudeParseResponse, MembersOfTheWrongKindThrow) {
  for (const char* text : {R"({"error":"boom"})", R"({"content":"text"})", R"({"content":[{"text":5}]})"}) {
    std::string answer, error;
    EXPECT_THROW(TClaudeAPI::ParseResponse(text, answer, error), TAnswerFormError) << text;
  }
}

// ---- One exchange against the loopback stand-in, reached through the settings' ProxyURL ----

TEST(ClaudeExchange, SendsTheRequestUnchangedToTheProxyAndReadsTheAnswer) {
  LoopbackHttpServer server(200, R"({"content":[{"type":"text","text":"Merhaba d\u00fcnya"}]})");
  ScopedAiSettings ini(server.Url(), "sk-test-123", "ok");
  const TClaudeAPI api = ClientFromSettings();
  std::string error = "stale";
  const std::string answer = api.AskSync("System \u00E7", "Soru?\nİkinci", error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(answer, "Merhaba d\u00FCnya");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.requestLine, "POST /v1/messages HTTP/1.1");
  EXPECT_EQ(r.Header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(r.Header("content-type"), "application/json");
  EXPECT_EQ(r.Header("x-api-key"), "sk-test-123");
  EXPECT_EQ(r.Header("expect"), "(absent)");
  EXPECT_EQ(r.Header("content-length"), std::to_string(r.body.size()));
  EXPECT_EQ(r.body,
            R"({"model":"claude-haiku-4-5-20251001","max_tokens":4096,"system":"System \u00E7",)"
            R"("messages":[{"role":"user","content":"Soru?\u000A\u0130kinci"}]})");
}

TEST(ClaudeExchange, WithoutAKeyTheRequestGoesWithoutTheKeyHeader) {
  LoopbackHttpServer server(401, R"({"type":"error","error":{"type":"authentication_error","message":"x-api-key header is required"}})");
  ScopedAiSettings ini(server.Url(), "", "nokey");
  const TClaudeAPI api = ClientFromSettings();
  std::string error;
  EXPECT_EQ(api.AskSync("", "Hi", error), "");
  // The whole body, not the parsed message.
  EXPECT_EQ(error,
            R"(HTTP 401: {"type":"error","error":{"type":"authentication_error","message":"x-api-key header is required"}})");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Header("x-api-key"), "(absent)");
}

TEST(ClaudeExchange, StatusAndBodyCasesEndAsTheirTexts) {
  struct Case {
    int status;
    std::string body;
    std::string answer;
    std::string error;
  };
  const Case cases[] = {
      {200, R"({"error":{"type":"overloaded_error","message":"Overloaded"}})", "", "API error: Overloaded"},
      {200, R"({"error":{"type":"overloaded_error"}})", "", "API error"},
      {200, R"({"content":[]})", "", "Empty response"},
      {200, R"({"content":[{"type":"image"}]})", "", kNoText},
      {200, "not json at all", "", "JSON parse error: not json at all"},
      {500, "Internal \xFF error", "", "HTTP 500: Internal \xEF\xBF\xBD error"},
  };
  for (const Case& c : cases) {
    LoopbackHttpServer server(c.status, c.body);
    ScopedAiSettings ini(server.Url(), "k", "cases");
    std::string error;
    EXPECT_EQ(ClientFromSettings().AskSync("s", "u", error), c.answer) << c.body;
    EXPECT_EQ(error, c.error) << c.body;
  }
  // A member of the wrong kind is a malformed answer: a parse error, not a connection's.
  LoopbackHttpServer server(200, R"({"content":"oops"})");
  ScopedAiSettings ini(server.Url(), "k", "kind");
  std::string error;
  EXPECT_EQ(ClientFromSettings().AskSync("s", "u", error), "");
  EXPECT_EQ(error, "JSON parse error: \"content\" of the answer is not an array");
}

TEST(ClaudeExchange, RefusedConnectionAndSilentServerEndAsConnectionErrors) {
  {
    ScopedAiSettings ini(LoopbackHttpServer::RefusedUrl(), "k", "refused");
    std::string error;
    EXPECT_EQ(ClientFromSettings().AskSync("s", "u", error), "");
    EXPECT_EQ(error.rfind("Connection error: ", 0), 0u) << error;
  }
  {
    auto server = LoopbackHttpServer::NeverAnswering();
    ScopedAiSettings ini(server.Url(), "k", "silent");
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ClientFromSettings({}, 1).AskSync("s", "u", error), "");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error.rfind("Connection error: ", 0), 0u) << error;
    EXPECT_EQ(server.Requests().size(), 1u);
    // The time-out of 1 s ends the exchange (not a speed budget: a hang guard).
    EXPECT_LT(took, std::chrono::seconds(10));
  }
  {
    // Only web addresses are reachable through the configured endpoint.
    ScopedAiSettings ini("file:///etc/hostname", "k", "scheme");
    std::string error;
    EXPECT_EQ(ClientFromSettings().AskSync("s", "u", error), "");
    EXPECT_EQ(error.rfind("Connection error: ", 0), 0u) << error;
  }
}

// A service (or a gateway before it) that answers badly: every case ends as one error text
// labelled by its kind, no longer than the display limit, without the key.
TEST(ClaudeExchange, BadAnswersEndAsLabelledCutAndMaskedErrors) {
  const std::string key = "sk-ant-test-SECRET-0123456789";
  const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
  const std::string hugeAnswer =
      R"({"content":[{"type":"text","text":")" + std::string(5u << 20, 'x') + R"("}]})";
  const std::string errorPage = "<html>" + std::string(100000, 'e') + "</html>";
  struct Case {
    const char* name;
    std::function<std::unique_ptr<LoopbackHttpServer>()> server;
    std::string errorStart;  // the error begins with this
    bool cut;                // the error is cut at the display limit
  };
  const auto fixed = [](int status, std::string body) {
    return [status, body] { return std::make_unique<LoopbackHttpServer>(status, body); };
  };
  const Case cases[] = {
      {"nested a million levels deep", fixed(200, deep), kTooDeep, false},
      {"an answer of 5 MiB", fixed(200, hugeAnswer),
       "Connection error: the answer is larger than 4 MiB; the transfer was stopped there", false},
      {"an answer that never ends",
       [] { return std::make_unique<LoopbackHttpServer>(LoopbackHttpServer::Mode::Endless, 200); },
       "Connection error: the answer is larger than 4 MiB; the transfer was stopped there", false},
      {"an error page that never ends",
       [] { return std::make_unique<LoopbackHttpServer>(LoopbackHttpServer::Mode::Endless, 503); }, "HTTP 503: aaaa",
       true},
      {"a long error page", fixed(502, errorPage), "HTTP 502: <html>eeee", true},
      {"a gateway echoing the request's headers",
       [] { return std::make_unique<LoopbackHttpServer>(LoopbackHttpServer::Mode::EchoHeaders, 401); },
       "HTTP 401: <html><pre>POST /v1/messages HTTP/1.1", false},
      {"the service's refusal naming the key",
       fixed(200, R"({"error":{"type":"authentication_error","message":"invalid x-api-key: )" + key + R"("}})"),
       "API error: invalid x-api-key: [API key hidden]", false},
      {"a member of the wrong kind", fixed(200, R"({"content":[{"text":{"nested":1}}]})"),
       "JSON parse error: \"text\" of the answer is not a string", false},
  };
  for (const Case& c : cases) {
    const auto server = c.server();
    ScopedAiSettings ini(server->Url(), key, "bad");
    std::string error;
    EXPECT_EQ(ClientFromSettings().AskSync("s", "u", error), "") << c.name;
    EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << c.name << ": " << error.substr(0, 200);
    EXPECT_EQ(error.find(key), std::string::npos) << c.name;
    EXPECT_LE(error.size(), kMaxShownErrorChars + 40) << c.name;
    EXPECT_EQ(error.find("\u2026 ("), c.cut ? kMaxShownErrorChars : std::string::npos) << c.name;
    // An endless body is not read to its end.
    EXPECT_LT(server->EndlessBytesSent(), LoopbackHttpServer::kEndlessLimit) << c.name;
  }

  // The echoed headers are shown, the key among them masked.
  LoopbackHttpServer echo = LoopbackHttpServer::EchoingHeaders(401);
  ScopedAiSettings ini(echo.Url(), key, "echo");
  std::string error;
  ClientFromSettings().AskSync("s", "u", error);
  EXPECT_NE(error.find("x-api-key: [API key hidden]"), std::string::npos) << error;
  EXPECT_EQ(echo.Requests().at(0).Header("x-api-key"), key);
}

TEST(ClaudeExchange, TheKeyIsMaskedInAnAnswerAndShortKeysAreLeftAlone) {
  LoopbackHttpServer server(200, R"({"content":[{"text":"Your key sk-ant-test-SECRET-0123456789 works."}]})");
  {
    ScopedAiSettings ini(server.Url(), "sk-ant-test-SECRET-0123456789", "mask");
    std::string error;
    EXPECT_EQ(ClientFromSettings().AskSync("s", "u", error), "Your key [API key hidden] works.");
    EXPECT_EQ(error, "");
  }
  EXPECT_EQ(MaskApiKey("a key k in a skunk", "k"), "a key k in a skunk");
  EXPECT_EQ(MaskApiKey("12345678 and 1234567812345678", "12345678"),
            "[API key hidden] and [API key hidden][API key hidden]");
}

// ---- The asynchronous form ----

TEST(ClaudeAsync, TheCallbackRunsOnThePumpingThreadAndTheWorkerWaitsForIt) {
  LoopbackHttpServer server(200, R"({"content":[{"text":"async answer"}]})");
  ScopedAiSettings ini(server.Url(), "k", "async");
  auto queue = std::make_shared<TUiThreadQueue>();
  const TClaudeAPI api = ClientFromSettings(queue);
  std::string gotAnswer = "none", gotError = "none";
  std::thread::id ranOn;
  int calls = 0;
  api.AskAsync("s", "u", [&](const std::string& a, const std::string& e) {
    gotAnswer = a;
    gotError = e;
    ranOn = std::this_thread::get_id();
    ++calls;
    // The worker is still waiting for this callback.
    EXPECT_EQ(queue->RequestsInFlight(), 1);
  });
  EXPECT_EQ(calls, 0);  // returns at once; nothing runs before the queue is pumped
  ASSERT_TRUE(queue->WaitForTask(10000));
  EXPECT_EQ(queue->Pump(), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(gotAnswer, "async answer");
  EXPECT_EQ(gotError, "");
  EXPECT_TRUE(queue->WaitIdle(10000));
}

TEST(ClaudeAsync, AClosedQueueDropsTheAnswerAndReleasesTheWorker) {
  auto server = LoopbackHttpServer::NeverAnswering();
  ScopedAiSettings ini(server.Url(), "k", "closed");
  auto queue = std::make_shared<TUiThreadQueue>();
  const TClaudeAPI api = ClientFromSettings(queue, 30);
  bool called = false;
  api.AskAsync("s", "u", [&](const std::string&, const std::string&) { called = true; });
  while (server.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The transfer stops at its next progress check instead of waiting out its 30 s, and
  // closing joins the request's thread: once it returns nothing of the request is left.
  queue->CloseAndJoin();
  EXPECT_EQ(queue->RequestsInFlight(), 0);
  EXPECT_EQ(queue->Pump(), 0);
  EXPECT_FALSE(called);
}

// The queue owns the threads of its requests: a queue that goes away (the window closes)
// joins every one, answered or not, whatever moment it comes at.
TEST(ClaudeAsync, TheQueueJoinsItsRequestThreadsWhenItGoesAway) {
  auto silent = LoopbackHttpServer::NeverAnswering();
  LoopbackHttpServer answering(200, R"({"content":[{"text":"a"}]})");
  for (int round = 0; round < 3; ++round) {
    int calls = 0;
    {
      auto queue = std::make_shared<TUiThreadQueue>();
      for (const std::string& url : {silent.Url(), answering.Url(), silent.Url()}) {
        TClaudeAPIConfig config;
        config.ProxyURL = url;
        TClaudeAPI(config, queue).AskAsync("s", "u", [&](const std::string&, const std::string&) { ++calls; });
      }
      EXPECT_EQ(queue->RequestsInFlight(), 3);
      if (round == 1) queue->Pump();  // whatever has arrived so far is handed over
      if (round == 2) queue->CloseAndJoin();
    }  // the last owner lets go: closed and joined here
    EXPECT_LE(calls, 1);
  }
}

}  // namespace
}  // namespace voltaris
