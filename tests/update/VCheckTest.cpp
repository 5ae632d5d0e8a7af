// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The update check: the version comparison and the verdict without a socket, then the whole
// check against a real HTTP server on 127.0.0.1.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include "tests/update/HttpResponder.h"
#include "update/HttpModule.h"
#include "update/VCheck.h"

namespace {

const std::string kBom = "\xEF\xBB\xBF";
const std::string kPage = "https://vantoria.example.com/download.html";

int Sign(int value) { return (value > 0) - (value < 0); }

TEST(VersionCompareTest, OwnVersionAgainstFirstLinesByCharacterCodes) {
  struct TCase {
    std::string Remote;
    int Expected;  // sign of CompareVersions("1.31", Remote)
  };
  const TCase cases[] = {
      {"1.32", -1}, {"1.4", -1}, {"2.0", -1}, {"10.0", -1},  // "0" sorts after "."
      {"1.31 ", -1},                                          // a blank makes it longer
      {kBom + "1.31", -1},                                    // 0xEF sorts after every digit
      {"1.31", 0},  {"1.30", 1}, {"1.3", 1},  {"1.", 1},   {"", 1},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Sign(CompareVersions("1.31", c.Remote)), c.Expected) << "'" << c.Remote << "'";
    EXPECT_EQ(Sign(CompareVersions(c.Remote, "1.31")), -c.Expected) << "'" << c.Remote << "'";
  }
}

TEST(VersionCompareTest, LinesBreakAtCrLfCrOrLf) {
  using TLines = std::vector<std::string>;
  const std::pair<std::string, TLines> cases[] = {
      {"1.40\r\nhttp://a/\r\n", {"1.40", "http://a/"}},
      {"1.40\rhttp://a/", {"1.40", "http://a/"}},
      {"1.40\nhttp://a/\nmore", {"1.40", "http://a/", "more"}},
      {"1.40\r\rx", {"1.40", "", "x"}},
      {"1.40\n\r\nx", {"1.40", "", "x"}},
      {"1.31", {"1.31"}},
      {"\n", {""}},
      {"", {}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(SplitLines(text), lines) << text;
}

TEST(VersionCompareTest, VerdictOfStatusAndBody) {
  struct TCase {
    int Status;
    std::string Body;
    TUpdateVerdict Verdict;
    std::string Address;
  };
  const TCase cases[] = {
      {200, "1.31", TUpdateVerdict::NoUpdate, ""},
      {200, "1.31\r\n", TUpdateVerdict::NoUpdate, ""},
      {200, "1.30\n" + kPage, TUpdateVerdict::NoUpdate, ""},
      {200, "1.40\r\n" + kPage + "\r\nignored", TUpdateVerdict::Update, kPage},
      {200, "1.40\rHTTP://Vantoria.example.com/", TUpdateVerdict::Update,
       "HTTP://Vantoria.example.com/"},
      {200, kBom + "1.31\n" + kPage, TUpdateVerdict::Update, kPage},
      // Not a usable answer: failed rather than a wrong box or a foreign address opened.
      {404, "1.40\n" + kPage, TUpdateVerdict::Failed, ""},
      {0, "", TUpdateVerdict::Failed, ""},
      {201, "1.40\n" + kPage, TUpdateVerdict::Failed, ""},
      {200, "", TUpdateVerdict::Failed, ""},
      {200, "\r\n1.40\r\n" + kPage, TUpdateVerdict::Failed, ""},
      {200, "1.40", TUpdateVerdict::Failed, ""},
      {200, "1.40\r\n", TUpdateVerdict::Failed, ""},
      {200, "1.40\n\n" + kPage, TUpdateVerdict::Failed, ""},
      {200, "1.40\nfile:///etc/passwd", TUpdateVerdict::Failed, ""},
      {200, "1.40\n/etc/passwd", TUpdateVerdict::Failed, ""},
      {200, "1.40\nmailto:a@example.com", TUpdateVerdict::Failed, ""},
      {200, "1.40\njavascript:alert(1)", TUpdateVerdict::Failed, ""},
      {200, "1.40\nhttp:///nohost", TUpdateVerdict::Failed, ""},
      {200, "1.40\nhttp://a b/", TUpdateVerdict::Failed, ""},
  };
  for (const TCase& c : cases) {
    const TUpdateOutcome outcome = UpdateVerdict("1.31", c.Status, c.Body);
    EXPECT_EQ(outcome.Verdict, c.Verdict) << c.Status << " '" << c.Body << "'";
    EXPECT_EQ(outcome.Address, c.Address) << c.Status << " '" << c.Body << "'";
  }
}

// --- against a real server ---

TEST(UpdateCheckTest, VersionFilesFromAServer) {
  struct TCase {
    const char* Name;
    int Status;
    std::string Body;
    TUpdateVerdict Verdict;
    std::string Address;
  };
  const TCase cases[] = {
      {"current", 200, "1.31", TUpdateVerdict::NoUpdate, ""},
      {"newer", 200, "1.40\r\n" + kPage + "\r\n", TUpdateVerdict::Update, kPage},
      {"byte-order mark", 200, kBom + "1.31\r\n" + kPage, TUpdateVerdict::Update, kPage},
      {"not found", 404, "1.40\r\n" + kPage, TUpdateVerdict::Failed, ""},
      {"local file in line 2", 200, "1.40\r\nfile:///etc/passwd", TUpdateVerdict::Failed, ""},
      {"empty", 200, "", TUpdateVerdict::Failed, ""},
  };
  for (const TCase& c : cases) {
    THttpResponder server;
    server.Answer(c.Status, QByteArray::fromStdString(c.Body));
    const TUpdateOutcome outcome = CheckForUpdates(kOwnVersion, server.Address());
    EXPECT_EQ(outcome.Verdict, c.Verdict) << c.Name;
    EXPECT_EQ(outcome.Address, c.Address) << c.Name;
    ASSERT_EQ(server.Requests().size(), 1u) << c.Name;
    EXPECT_EQ(server.Requests()[0].substr(0, server.Requests()[0].find('\r')),
              "GET /version.txt HTTP/1.1")
        << c.Name;
    EXPECT_EQ(server.LastHeader("User-Agent"), "Vantoria v1.31") << c.Name;
  }
}

// Answers that look like success at first but are not one.
TEST(UpdateCheckTest, BrokenOffOversizedAndRedirectedAnswersFail) {
  const QByteArray version = "1.40\r\n" + QByteArray::fromStdString(kPage) + "\r\n";
  const std::pair<const char*, QByteArray> cases[] = {
      {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 500\r\nConnection: close\r\n\r\n" + version},
      {"oversized", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + version +
                        QByteArray(kMaxVersionFileBytes, 'x')},
      {"redirect to a file", "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\n"
                             "Content-Length: 0\r\nConnection: close\r\n\r\n"},
  };
  for (const auto& [name, raw] : cases) {
    THttpResponder server;
    server.AnswerRaw(raw);
    const THttpText answer = HttpGetText(server.Address(), "", "", 5, kUpdateUserAgent,
                                         kMaxVersionFileBytes);
    EXPECT_NE(answer.Status, 200) << name;
    EXPECT_EQ(CheckForUpdates(kOwnVersion, server.Address()).Verdict, TUpdateVerdict::Failed)
        << name;
  }
}

TEST(UpdateCheckTest, HttpGetTextPutsHttpInFrontOnlyWhereMissing) {
  THttpResponder server;
  server.Answer(200, "1.31");
  const std::string hostAndPath = server.Address().substr(std::string("http://").size());
  for (const std::string& url : {hostAndPath, server.Address(), "HTTP://" + hostAndPath}) {
    const THttpText answer = HttpGetText(url, "", "", 5, "Probe");
    EXPECT_EQ(answer.Status, 200) << url;
    EXPECT_EQ(answer.Body, "1.31") << url;
    EXPECT_EQ(server.LastHeader("User-Agent"), "Probe") << url;
  }
  EXPECT_EQ(server.Requests().size(), 3u);
  // Whatever the URL, nothing but the web is asked: a local file is never read.
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x"}) {
    const THttpText answer = HttpGetText(url, "", "", 1, "Probe");
    EXPECT_EQ(answer.Status, 0) << url;
    EXPECT_EQ(answer.Body, "") << url;
  }
}

TEST(UpdateCheckTest, HttpGetTextGivesCredentialsWhenAskedAndFollowsRedirectsOnTheWeb) {
  THttpResponder server;
  server.Answer(401, "", "WWW-Authenticate: Basic realm=\"files\"\r\n");
  server.Answer(200, "1.31");
  THttpText answer = HttpGetText(server.Address(), "anna", "s3cret", 5, "Probe");
  EXPECT_EQ(answer.Status, 200);
  EXPECT_EQ(answer.Body, "1.31");
  EXPECT_EQ(server.LastHeader("Authorization"),
            "Basic " + QByteArray("anna:s3cret").toBase64().toStdString());

  THttpResponder moved;
  moved.Answer(302, "", "Location: /version2.txt\r\n");
  moved.Answer(200, "1.32");
  answer = HttpGetText(moved.Address(), "", "", 5, "Probe");
  EXPECT_EQ(answer.Status, 200);
  EXPECT_EQ(answer.Body, "1.32");
  ASSERT_EQ(moved.Requests().size(), 2u);
  EXPECT_EQ(moved.Requests()[1].substr(0, moved.Requests()[1].find('\r')),
            "GET /version2.txt HTTP/1.1");
}

// The wait runs the event loop: a timer of the caller keeps firing, and the server, on the
// same thread, is served. Without an answer the request is aborted at the deadline.
TEST(UpdateCheckTest, ASilentServerIsAbortedAtTheDeadlineWhileEventsRun) {
  THttpResponder server;
  server.NeverAnswer();
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  ticker.start(50);
  QElapsedTimer clock;
  clock.start();
  const THttpText answer = HttpGetText(server.Address(), "", "", 1, kUpdateUserAgent);
  const qint64 waited = clock.elapsed();
  EXPECT_EQ(answer.Status, 0);
  EXPECT_EQ(answer.Body, "");
  EXPECT_EQ(server.Requests().size(), 1u);  // the request arrived: it was the answer that lacked
  EXPECT_GE(waited, 900);
  EXPECT_LT(waited, 10000);
  EXPECT_GE(ticks, 5);
}

}  // namespace

// A user behind a proxy: the check goes through the proxy the session names (here a server on
// 127.0.0.1 standing in for one), which is asked for the whole address; a server on this
// machine itself is still asked directly.
TEST(UpdateCheckTest, TheSystemsProxyIsUsedForTheWeb) {
  THttpResponder proxy;
  proxy.Answer(200, "1.40\r\n" + QByteArray::fromStdString(kPage) + "\r\n");
  THttpResponder direct;
  direct.Answer(200, "1.31");
  const QByteArray saved = qgetenv("http_proxy");
  const QByteArray savedNo = qgetenv("no_proxy");
  qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.Port()));
  qunsetenv("no_proxy");
  const TUpdateOutcome outcome =
      CheckForUpdates(kOwnVersion, "http://updates.vantoria.invalid/version.txt");
  const TUpdateOutcome local = CheckForUpdates(kOwnVersion, direct.Address());
  saved.isNull() ? qunsetenv("http_proxy") : qputenv("http_proxy", saved);
  if (!savedNo.isNull()) qputenv("no_proxy", savedNo);

  EXPECT_EQ(outcome.Verdict, TUpdateVerdict::Update);
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].substr(0, proxy.Requests()[0].find('\r')),
            "GET http://updates.vantoria.invalid/version.txt HTTP/1.1");
  EXPECT_EQ(local.Verdict, TUpdateVerdict::NoUpdate);
  EXPECT_EQ(direct.Requests().size(), 1u);
}

// The client is a module the check opens: an installed program finds it in its prefix's library
// folder (the installation check finds it there), the build tree's programs by their run path.
TEST(UpdateCheckTest, TheClientModuleIsLookedForUnderTheProgramsPrefixFirst) {
  const std::vector<std::string> candidates = HttpModuleCandidates("/opt/vantoria/bin/vantoria");
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].rfind("/opt/vantoria/lib", 0), 0u) << candidates[0];
  EXPECT_TRUE(candidates[0].ends_with("/vantoria/libvantoria_http.so")) << candidates[0];
  EXPECT_EQ(candidates[1], "libvantoria_http.so");
  EXPECT_EQ(HttpModuleCandidates(""), std::vector<std::string>{"libvantoria_http.so"});
}
