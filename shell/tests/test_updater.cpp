// The update service against a real HTTPS server on 127.0.0.1: a test CA and
// server certificates made with openssl, key pairs made with minisign, and a
// copied executable that every failing case must leave byte for byte as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "updater.h"

using namespace velquor::shell;
namespace fs = std::filesystem;

namespace {

// Drives the update check and the installation end to end against local Python servers, and tests
// the helpers for dates, versions and binary formats on their own. The suite makes certificates
// and keys once and starts three servers over one www folder. A test then writes manifest, package
// and routes into that folder, builds a request with short limits, and inspects the reply and a
// scratch executable. Since the folder is shared, a test has to put its own files there before its
// request. Without the outside tools the fixture's tests are skipped, while the format tests still
// run.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Encodes whole three-byte groups first, then pads a rest of one or two bytes. A single byte M
// (77) gives v = 77 << 16 and the digits 77 >> 2 = 19 and (77 << 4) & 63 = 16, so the result is
// TQ==.
std::string base64(const std::string& in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    // Without the casts, a char of 0x80 or above could be negative and spread ones over the other
    // bytes' bits.
    unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
    out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], abc[v & 63]};
  }
  if (i + 1 == in.size()) {
    unsigned v = (unsigned char)in[i] << 16;
    out += {abc[v >> 18], abc[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
    out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], '='};
  }
  return out;
}

bool haveTool(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

void sh(const std::string& cmd) { ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd; }

struct Server {
  pid_t pid = -1;
  int port = 0;
};

// Forks a Python server and learns its port from the number it prints on its standard output,
// which the child has turned into the pipe. Reading blocks until that number comes, so the port is
// known before a test runs. If python3 cannot be started, the child exits with 127, the pipe ends,
// and the port stays 0.
Server startServer(const fs::path& cert, const fs::path& key, const fs::path& dir, bool noHandshake) {
  int out[2];
  if (::pipe(out) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::execlp("python3", "python3", VQ_UPDATE_SERVER, cert.c_str(), key.c_str(), dir.c_str(),
             noHandshake ? "--no-handshake" : nullptr, nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent's write end is closed by now; were it open, a child that dies early would not bring
  // the end of file, and fscanf would wait for ever.
  FILE* f = ::fdopen(out[0], "r");
  Server s{pid, 0};
  if (std::fscanf(f, "%d", &s.port) != 1) s.port = 0;
  std::fclose(f);
  return s;
}

// Holds one set of keys, certificates and servers for all its tests; what changes from case to
// case are the files in www and the install folder. good and silent use a certificate from CA a,
// which requests trust; otherCa uses one from CA b, which they do not.
class Updater : public ::testing::Test {
 protected:
  static inline fs::path dir;
  static inline Server good, otherCa, silent;
  static inline std::string pubkey, otherPubkey, probe;

  // Order matters here: certificates have to exist before the servers start, since the servers get
  // their paths as arguments. Leaving early keeps the ports at 0, which makes SetUp skip the
  // tests.
  static void SetUpTestSuite() {
    if (!haveTool("minisign") || !haveTool("openssl") || !haveTool("python3")) return;
    dir = fs::temp_directory_path() / ("vq-updater-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "www");
    std::string d = dir.string();
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    for (std::string ca : {"a", "b"}) {
      sh("openssl req -x509" + ec + " -keyout " + d + "/ca-" + ca + ".key -out " + d + "/ca-" + ca +
         ".pem -days 2 -subj /CN=vq-test-ca-" + ca +
         " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
      sh("openssl req" + ec + " -keyout " + d + "/srv-" + ca + ".key -out " + d + "/srv-" + ca +
         ".csr -subj /CN=127.0.0.1");
      // A URL that holds an IP address is checked against the certificate's IP entries, so the
      // address goes here as well as into the common name.
      writeFile(dir / "ext", "subjectAltName=IP:127.0.0.1\n");
      sh("openssl x509 -req -in " + d + "/srv-" + ca + ".csr -CA " + d + "/ca-" + ca + ".pem -CAkey " + d +
         "/ca-" + ca + ".key -CAcreateserial -days 2 -extfile " + d + "/ext -out " + d + "/srv-" + ca + ".pem");
    }
    for (std::string k : {"k1", "k2"})
      sh("minisign -G -f -W -p " + d + "/" + k + ".pub -s " + d + "/" + k + ".key");
    pubkey = base64(readAll(dir / "k1.pub"));
    otherPubkey = base64(readAll(dir / "k2.pub"));
    probe = readAll(VQ_UPDATE_PROBE);
    good = startServer(dir / "srv-a.pem", dir / "srv-a.key", dir / "www", false);
    otherCa = startServer(dir / "srv-b.pem", dir / "srv-b.key", dir / "www", false);
    silent = startServer(dir / "srv-a.pem", dir / "srv-a.key", dir / "www", true);
  }

  static void TearDownTestSuite() {
    for (Server* s : {&good, &otherCa, &silent})
      if (s->pid > 0) {
        ::kill(s->pid, SIGTERM);
        ::waitpid(s->pid, nullptr, 0);
      }
    if (!dir.empty()) fs::remove_all(dir);
  }

  void SetUp() override {
    if (good.port == 0 || otherCa.port == 0 || silent.port == 0) GTEST_SKIP() << "minisign, openssl or python3 missing";
  }

  static std::string base(const Server& s) { return "https://127.0.0.1:" + std::to_string(s.port); }
  static std::string manifestUrl(const Server& s) {
    return base(s) + "/releases/latest/download/latest.json";
  }

  // Signs www/NAME with a key (legacy form on request) and answers the signature file in base64.
  static std::string sign(const std::string& name, const std::string& key = "k1", bool legacy = false,
                          const std::string& trusted = "velquor test release") {
    fs::path file = dir / "www" / name;
    // Each call for the same name writes the same .sig file again, so an earlier signature
    // survives only in the string its call returned.
    sh("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + (dir / (key + ".key")).string() +
       " -m " + file.string() + " -x " + file.string() + ".sig -t '" + trusted + "'");
    return base64(readAll(file.string() + ".sig"));
  }

  // The servers run through the whole suite, so a test changes their answers by rewriting this
  // file rather than by starting them again.
  static void routes(const Json& r) { writeFile(dir / "www" / "routes.json", r.dump()); }

  static Json manifest(const std::string& version, const std::string& url, const std::string& signature) {
    Json m;
    m["version"] = version;
    m["platforms"][updatePlatformKey()] = {{"url", url}, {"signature", signature}};
    return m;
  }

  // Serves `m` as the manifest and, at /pkg, the route `pkg`.
  static void serve(const Json& m, const Json& pkg = Json{{"mode", "file"}, {"file", "pkg"}}) {
    writeFile(dir / "www" / "latest.json", m.dump());
    routes({{"/releases/latest/download/latest.json", {{"mode", "file"}, {"file", "latest.json"}}},
            {"/pkg", pkg},
            {"/moved", {{"mode", "redirect"}, {"location", base(good) + "/pkg"}}}});
  }

  // The usual request: trust in CA a, key k1 and running version 1.5.8. The executable is left
  // unset, so a test that installs has to name one. The short limits let the silent and stalled
  // cases end within seconds.
  UpdateRequest request(const Server& s = good) {
    UpdateRequest r;
    r.settings.endpoints = {manifestUrl(s)};
    r.settings.pubkey = pubkey;
    r.currentVersion = "1.5.8";
    r.caFile = (dir / "ca-a.pem").string();
    r.limits.connectTimeoutMs = 1500;
    r.limits.manifestTimeoutMs = 2500;
    // Ends a stalled package download, while a stalled manifest is ended by its own limit above;
    // the tests expect different texts for them, "too slow" and "timed out".
    r.limits.lowSpeedSeconds = 2;
    return r;
  }

  // A folder holding only an "old executable" with mode 0750.
  fs::path target(const std::string& name) {
    fs::path d = dir / "install" / name;
    fs::remove_all(d);
    fs::create_directories(d);
    writeFile(d / "velquor", "old executable\n");
    // 0750 differs from the usual modes of new files, so an installation that forgets to carry the
    // mode over is noticed.
    fs::permissions(d / "velquor", fs::perms(0750));
    return d / "velquor";
  }

  // Checks after a failure that bytes and mode are the old ones and that no temporary download is
  // left behind. It relies on target having put a single file into the folder.
  static void expectUntouched(const fs::path& exe, const std::string& label) {
    EXPECT_EQ(readAll(exe), "old executable\n") << label;
    EXPECT_EQ(fs::status(exe).permissions(), fs::perms(0750)) << label;
    int files = 0;
    for (auto& e : fs::directory_iterator(exe.parent_path())) files += e.path() != exe;
    EXPECT_EQ(files, 0) << label << ": a stray file beside the executable";
  }
};

TEST_F(Updater, CheckAnswersTheRecordOrNull) {
  Json full = manifest("1.6.0", base(good) + "/pkg", "sig");
  full["notes"] = "Faster <b>view</b>\nline 2";
  full["pub_date"] = "2026-10-01T08:00:00Z";
  serve(full);
  Reply r = checkForUpdateCommand(request());
  ASSERT_TRUE(r.ok) << r.error;
  // The whole text is compared, so the order of the members counts too. The markup in the notes
  // passes through unchanged, and the date loses the leading zero of its hour.
  EXPECT_EQ(r.value.dump(),
            R"({"version":"1.6.0","body":"Faster <b>view</b>\nline 2","date":"2026-10-01 8:00:00.0 +00:00:00"})");

  struct Case {
    const char* version;
    bool newer;
  } cases[] = {{"1.5.9", true},  {"1.5.10", true},  {"1.10.0", true},       {"2.0.0-rc.1", true},
               {"1.5.8", false}, {"1.5.7", false}, {"1.5.8-beta.1", false}, {"1.5.8+build.7", false}};
  // With 1.5.8 running, 1.5.10 is newer because its parts are compared as numbers; as text it
  // would sort before 1.5.8. A pre-release of 1.5.8 ranks below it, and build metadata makes no
  // difference.
  for (const Case& c : cases) {
    serve(manifest(c.version, base(good) + "/pkg", "sig"));
    Reply v = checkForUpdateCommand(request());
    ASSERT_TRUE(v.ok) << c.version << ": " << v.error;
    if (c.newer)
      EXPECT_EQ(v.value.dump(), std::string(R"({"version":")") + c.version + R"(","body":"","date":null})");
    else
      EXPECT_TRUE(v.value.is_null()) << c.version;
  }
  // The platform's package is looked for only in a newer release.
  writeFile(dir / "www" / "latest.json",
            R"({"version":"1.5.7","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})");
  Reply older = checkForUpdateCommand(request());
  EXPECT_TRUE(older.ok && older.value.is_null()) << older.error;
}

TEST_F(Updater, ManifestAndEndpointFailures) {
  std::string key = updatePlatformKey();
  // Builds the flat form of a manifest, with url and signature at the top level instead of under
  // platforms, and leaves one member out.
  auto without = [&](const char* member) {
    Json m = {{"version", "1.6.0"}, {"url", base(good) + "/pkg"}, {"signature", "sig"}};
    m.erase(member);
    return m.dump();
  };
  struct Case {
    std::string label;
    std::string body;  // the manifest served
    std::string error;
  } cases[] = {
      {"other platforms only", R"({"version":"1.6.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
       "None of the fallback platforms `[\"" + key + "\"]` were found in the response `platforms` object"},
      {"no signature", without("signature"), "the `signature` field was not set on the updater response"},
      {"no url", without("url"), "the `url` field was not set on the updater response"},
      {"bad pub_date", R"({"version":"1.6.0","url":"u","signature":"s","pub_date":"2026-02-30T08:00:00Z"})",
       "invalid value for `pub_date`: the 'day' component is out of range"},
      {"v prefix", R"({"version":"v1.6","url":"u","signature":"s"})",
       "unexpected version text \"v1.6\": expected MAJOR.MINOR.PATCH with numbers without leading zeros"},
      {"no version", R"({"url":"u","signature":"s"})", "missing field `version`"},
  };
  for (const Case& c : cases) {
    writeFile(dir / "www" / "latest.json", c.body);
    routes({{"/releases/latest/download/latest.json", {{"mode", "file"}, {"file", "latest.json"}}}});
    Reply r = checkForUpdateCommand(request());
    EXPECT_FALSE(r.ok) << c.label;
    EXPECT_EQ(r.error, c.error) << c.label;
  }
  writeFile(dir / "www" / "latest.json", "{\"version\": ");
  Reply notJson = checkForUpdateCommand(request());
  EXPECT_NE(notJson.error.find("parse error"), std::string::npos) << notJson.error;

  // Answers of the endpoint and of the transport, for both commands.
  struct Transport {
    std::string label;
    Json route;
    const Server* server;
    std::string check;    // error text, "null" for no update
    std::string install;  // error text (a part of it for the HTTP client's own texts)
  } transports[] = {
      {"404", {{"mode", "status"}, {"status", 404}}, &good,
       "Could not fetch a valid release JSON from the remote", "Could not fetch a valid release JSON from the remote"},
      {"500", {{"mode", "status"}, {"status", 500}}, &good,
       "Could not fetch a valid release JSON from the remote", "Could not fetch a valid release JSON from the remote"},
      {"204", {{"mode", "status"}, {"status", 204}}, &good, "null", "No update available"},
      {"another CA", {{"mode", "status"}, {"status", 204}}, &otherCa, "SSL certificate problem", "SSL certificate problem"},
      {"redirect to http", {{"mode", "redirect"}, {"location", "http://127.0.0.1:9/latest.json"}}, &good,
       "not supported", "not supported"},
      {"redirect loop", {{"mode", "redirect"}, {"location", manifestUrl(good)}}, &good,
       "Maximum (10) redirects followed", "Maximum (10) redirects followed"},
      {"silence after the headers", {{"mode", "stall"}, {"file", "latest.json"}}, &good, "timed out", "timed out"},
      {"no TLS handshake", {{"mode", "status"}, {"status", 204}}, &silent, "SSL connection timeout",
       "SSL connection timeout"},
  };
  // Runs the check and the installation against the same answer. The 204 row shows where they
  // part: the check succeeds with null, but an installation with nothing to install is an error.
  // No row may touch the executable.
  for (const Transport& t : transports) {
    routes({{"/releases/latest/download/latest.json", t.route}});
    fs::path exe = target("transport");
    UpdateRequest req = request(*t.server);
    req.executable = exe;
    Reply c = checkForUpdateCommand(req);
    if (t.check == "null") {
      EXPECT_TRUE(c.ok && c.value.is_null()) << t.label << ": " << c.error;
    } else {
      EXPECT_FALSE(c.ok) << t.label;
      EXPECT_NE(c.error.find(t.check), std::string::npos) << t.label << ": " << c.error;
    }
    Reply i = downloadAndInstall(req);
    EXPECT_FALSE(i.ok) << t.label;
    EXPECT_NE(i.error.find(t.install), std::string::npos) << t.label << ": " << i.error;
    expectUntouched(exe, t.label);
  }

  UpdateRequest none = request();
  none.settings.endpoints.clear();
  EXPECT_EQ(checkForUpdateCommand(none).error, "Updater does not have any endpoints set.");
  UpdateRequest plain = request();
  plain.settings.endpoints = {"http://127.0.0.1:9/releases/latest/download/latest.json"};
  EXPECT_EQ(checkForUpdateCommand(plain).error,
            "The configured updater endpoint must use a secure protocol like `https`.");
}

TEST_F(Updater, InstallReplacesTheExecutableWithItsModeAndReportsProgress) {
  struct Case {
    const char* label;
    bool legacy;
    Json pkgRoute;
    bool declared;
  } cases[] = {
      {"pre-hashed, through a redirect", false, {{"mode", "slow"}, {"file", "pkg"}, {"delay", 0.05}}, true},
      {"legacy, without a length", true, {{"mode", "nolength"}, {"file", "pkg"}}, false},
  };
  for (const Case& c : cases) {
    writeFile(dir / "www" / "pkg", probe);
    // The declared case goes through /moved, so a total equal to the package size also shows that
    // the redirect's own answer was not counted.
    serve(manifest("1.6.0", base(good) + (c.declared ? "/moved" : "/pkg"), sign("pkg", "k1", c.legacy)),
          c.pkgRoute);
    fs::path exe = target("good");
    UpdateRequest req = request();
    req.executable = exe;
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> seen;
    // n is the running sum of bytes, not the size of the last part: the checks below want it to
    // rise strictly and to end at the package size.
    req.onProgress = [&](std::uint64_t n, std::optional<std::uint64_t> total) { seen.emplace_back(n, total); };
    Reply r = downloadAndInstall(req);
    ASSERT_TRUE(r.ok) << c.label << ": " << r.error;
    EXPECT_EQ(readAll(exe), probe) << c.label;
    EXPECT_EQ(fs::status(exe).permissions(), fs::perms(0750)) << c.label;
    EXPECT_EQ(std::distance(fs::directory_iterator(exe.parent_path()), fs::directory_iterator()), 1);
    ASSERT_FALSE(seen.empty()) << c.label;
    if (c.declared) {
      EXPECT_GE(seen.size(), 2u) << c.label;  // the body came in parts
    }
    EXPECT_EQ(seen.back().first, probe.size()) << c.label;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (i) {
        EXPECT_GT(seen[i].first, seen[i - 1].first) << c.label;
      }
      EXPECT_EQ(seen[i].second, c.declared ? std::optional<std::uint64_t>(probe.size()) : std::nullopt) << c.label;
    }
  }
}

TEST_F(Updater, RestartRunsTheNewExecutableWithTheOriginalArgumentsAndNoInheritedDescriptors) {
  writeFile(dir / "www" / "pkg", probe);
  serve(manifest("1.6.0", base(good) + "/pkg", sign("pkg")));
  fs::path exe = target("restart");
  fs::path out = dir / "probe.out";
  fs::path cleaned = dir / "cleaned";
  fs::remove(out);
  // A successful install replaces the running process with the new executable, which would end the
  // test runner, so it happens in a forked child. Exit code 0 then comes from the probe.
  pid_t child = ::fork();
  if (child == 0) {
    ::setenv("VQ_PROBE_OUT", out.c_str(), 1);
    ::open("/dev/null", O_RDONLY);  // a descriptor without close-on-exec, as GTK leaves some
    UpdateRequest req = request();
    req.executable = exe;
    req.arguments = {exe.string(), "--after-update", "x y"};
    // The callback has to run before the process is replaced, since nothing after a successful
    // call is reached. Coming back at all means failure, so the lines below print the error and
    // exit with 9.
    Reply r = installUpdateCommand(req, [&] { writeFile(cleaned, "yes"); });
    std::fprintf(stderr, "install answered: %s\n", r.error.c_str());
    ::_exit(9);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readAll(out), "probe --after-update x y fds=0\n");
  EXPECT_EQ(readAll(cleaned), "yes");
  EXPECT_EQ(fs::status(exe).permissions(), fs::perms(0750));
}

// Takes the place of write. The expected error text carries the system's number, so errno is set
// besides returning -1.
ssize_t fullDisk(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}
// Alternates between calls: the first writes half of the bytes, the second fails with a full disk.
// Since write may take fewer bytes than it was given, the caller has to go on with the rest and so
// meets the failure with a partly written file.
ssize_t writeHalfThenFail(int fd, const void* data, std::size_t size) {
  static bool once = false;
  once = !once;
  if (!once) return fullDisk(fd, data, size);
  return ::write(fd, data, size / 2);
}
int refuseRename(const char*, const char*) {
  errno = EACCES;
  return -1;
}

TEST_F(Updater, NothingIsHalfInstalled) {
  writeFile(dir / "www" / "pkg", probe);
  std::string good_sig = sign("pkg");
  // The trusted comment is covered by the global signature.
  std::string sigFile = readAll(dir / "www" / "pkg.sig");
  // The searched text has 18 characters with its line break, so this is the position of the first
  // character of the comment itself.
  std::size_t at = sigFile.find("\ntrusted comment: ") + 18;
  // Swaps one character and keeps the length, so the file keeps its form and only the signature
  // over the comment no longer fits.
  std::string changedComment = sigFile.substr(0, at) + "X" + sigFile.substr(at + 1);
  // Signing again overwrites pkg.sig, so the file had to be read before this line.
  std::string legacy_sig = sign("pkg", "k1", true);
  std::string other_key = sign("pkg", "k2");
  std::string tampered = probe;
  // Flips one bit in the middle, away from the header, so the package still looks like a program
  // for this machine and the signature has to catch the change.
  tampered[tampered.size() / 2] ^= 1;
  writeFile(dir / "www" / "tampered", tampered);
  writeFile(dir / "www" / "text", "just a text file\n");
  // A correct signature takes this file past the verification, so the format check has to refuse
  // it.
  std::string text_sig = sign("text");

  struct Case {
    std::string label;
    std::string file;       // served at /pkg
    std::string signature;  // the manifest's
    Json mode;
    // A null member leaves the normal call in use, so a case can replace just the write or just
    // the rename.
    InstallFileOps ops;
    std::string error;  // exact, or a part of the HTTP client's text
  } cases[] = {
      {"changed byte", "tampered", good_sig, "file", {}, "The signature verification failed"},
      {"changed byte, legacy", "tampered", legacy_sig, "file", {}, "The signature verification failed"},
      {"changed trusted comment", "pkg", base64(changedComment), "file", {}, "The signature verification failed"},
      {"another key", "pkg", other_key, "file", {}, "The signature was created with a different key than the one provided"},
      {"not minisign", "pkg", base64("hello\n"), "file", {}, "Invalid encoding in minisign data"},
      {"not base64", "pkg", "@@", "file", {}, "Invalid base64 character"},
      {"text package", "text", text_sig, "file", {}, "invalid updater binary format"},
      {"truncated with a length", "pkg", good_sig, "truncate", {}, "transfer closed"},
      {"truncated chunks", "pkg", good_sig, "chunked-truncate", {}, "transfer closed"},
      {"silence after the headers", "pkg", good_sig, "stall", {}, "too slow"},
      {"404", "pkg", good_sig, "404", {}, "`Download request failed with status: 404 Not Found`"},
      {"204", "pkg", good_sig, "204", {}, "The signature verification failed"},
      {"full disk", "pkg", good_sig, "file", {fullDisk, nullptr}, "No space left on device (os error 28)"},
      {"full disk midway", "pkg", good_sig, "file", {writeHalfThenFail, nullptr}, "No space left on device (os error 28)"},
      {"rename refused", "pkg", good_sig, "file", {nullptr, refuseRename}, "Permission denied (os error 13)"},
  };
  for (Case& c : cases) {
    std::string mode = c.mode.get<std::string>();
    Json route = mode == "404" || mode == "204" ? Json{{"mode", "status"}, {"status", std::stoi(mode)}}
                                                : Json{{"mode", mode}, {"file", c.file}};
    serve(manifest("1.6.0", base(good) + "/pkg", c.signature), route);
    fs::path exe = target("fail");
    UpdateRequest req = request();
    req.executable = exe;
    req.fileOps = c.ops;
    Reply r = downloadAndInstall(req);
    EXPECT_FALSE(r.ok) << c.label;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.label << ": " << r.error;
    expectUntouched(exe, c.label);
  }
  // Installing into a folder that cannot be written: the system's text.
  if (::geteuid() != 0) {
    serve(manifest("1.6.0", base(good) + "/pkg", good_sig));
    fs::path exe = target("readonly");
    // Without write permission in the folder no new file can be made beside the executable, though
    // the executable's own mode would allow writing. Root is left out because permission bits do
    // not stop it.
    fs::permissions(exe.parent_path(), fs::perms(0555));
    UpdateRequest req = request();
    req.executable = exe;
    EXPECT_EQ(downloadAndInstall(req).error, "Permission denied (os error 13)");
    // Given back because the clean-up cannot delete entries from a folder without write
    // permission.
    fs::permissions(exe.parent_path(), fs::perms(0755));
    expectUntouched(exe, "read-only folder");
  }
}

// A server with a valid certificate must not exhaust the machine or hold the
// dialog: sizes above the limit are refused as declared or as they arrive,
// the whole download has a deadline, and nothing stays beside the executable.
TEST_F(Updater, SizeLimitAndDeadline) {
  writeFile(dir / "www" / "pkg", probe);
  const std::string signature = sign("pkg");
  const std::uint64_t limit = probe.size() / 2;
  struct Case {
    const char* label;
    Json route;
    std::string error;
  } cases[] = {
      {"declared 8 GiB", {{"mode", "declare"}, {"length", 8ull << 30}},
       "The update package is too large (8589934592 bytes, limit " + std::to_string(limit) + " bytes)"},
      {"more received than the limit, no length", {{"mode", "nolength"}, {"file", "pkg"}},
       "The update package is too large ("},
      {"trickle above the low-speed limit", {{"mode", "trickle"}, {"length", 4000}},
       "The update download did not finish within 1 seconds and was stopped; please try again later"},
  };
  for (const Case& c : cases) {
    serve(manifest("1.6.0", base(good) + "/pkg", signature), c.route);
    fs::path exe = target("limits");
    UpdateRequest req = request();
    req.executable = exe;
    req.limits.maxPackageBytes = limit;
    // One second lets the trickle case end by the deadline; its bytes keep arriving, so the
    // low-speed limit would not stop it.
    req.limits.downloadDeadlineFloorSeconds = 1;
    auto started = std::chrono::steady_clock::now();
    Reply r = downloadAndInstall(req);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.label;
    EXPECT_FALSE(r.ok) << c.label;
    // rfind with start 0 tests the beginning of the text. The second case's text stops after the
    // bracket, because the byte count there depends on how the parts arrive.
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << c.label << ": " << r.error;
    expectUntouched(exe, c.label);
  }
  // The deadline grows with the declared size above its floor.
  serve(manifest("1.6.0", base(good) + "/pkg", signature), {{"mode", "slow"}, {"file", "pkg"}, {"delay", 0.5}});
  fs::path exe = target("scaled");
  UpdateRequest req = request();
  req.executable = exe;
  req.limits.downloadDeadlineFloorSeconds = 1;
  // At 1024 bytes per second a package of 20480 bytes would be given 20 seconds, so the slow route
  // can finish although the floor is one second.
  req.limits.downloadDeadlineBytesPerSecond = 1024;
  Reply r = downloadAndInstall(req);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(readAll(exe), probe);
}

TEST_F(Updater, StaleDownloadsAreRemovedAtStart) {
  fs::path exe = target("stale");
  fs::path folder = exe.parent_path();
  writeFile(folder / ".velquor.update-Ab12Cd", "killed midway");
  writeFile(folder / ".velquor.update-Running", "another program's download");
  writeFile(folder / ".other.update-Ab12Cd", "not ours");
  writeFile(folder / "notes.txt", "kept");
  // The lock marks a download in progress. flock belongs to the open file, not to the process, so
  // a separate open of the same file meets the lock even within this process.
  int running = ::open((folder / ".velquor.update-Running").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(running, LOCK_EX), 0);
  removeStaleUpdateFiles(exe);
  ::close(running);
  EXPECT_FALSE(fs::exists(folder / ".velquor.update-Ab12Cd"));
  EXPECT_TRUE(fs::exists(folder / ".velquor.update-Running"));
  EXPECT_TRUE(fs::exists(folder / ".other.update-Ab12Cd"));
  EXPECT_TRUE(fs::exists(folder / "notes.txt"));
  EXPECT_EQ(readAll(exe), "old executable\n");
}

TEST(UpdaterFormats, PublicationDates) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: an error
  } cases[] = {
      {"2026-10-01T08:00:00Z", "2026-10-01 8:00:00.0 +00:00:00"},
      {"2026-10-01T14:05:07.250+02:00", "2026-10-01 14:05:07.25 +02:00:00"},
      {"2026-03-05T23:59:59-05:30", "2026-03-05 23:59:59.0 -05:30:00"},
      {"2026-10-01T00:00:00.000Z", "2026-10-01 0:00:00.0 +00:00:00"},
      {"2024-02-29t10:00:00.123456789-00:00", "2024-02-29 10:00:00.123456789 +00:00:00"},
      {"2026-02-29T10:00:00Z", nullptr},
      {"2026-10-01 08:00:00Z", nullptr},
      {"2026-10-01T08:00:00", nullptr},
      {"2026-10-01T24:00:00Z", nullptr},
      {"2026-10-01T08:00:00.Z", nullptr},
  };
  // The hour loses its leading zero, a fraction its trailing zeros down to one digit, and the
  // offset gains seconds: .250+02:00 becomes .25 +02:00:00. A lower-case t is accepted, and -00:00
  // turns into +00:00:00.
  for (const Case& c : cases) {
    std::string error;
    std::optional<std::string> got = formatPubDate(c.in, error);
    if (c.out) {
      EXPECT_EQ(got.value_or("error: " + error), c.out) << c.in;
    } else {
      EXPECT_FALSE(got.has_value()) << c.in << " gave " << got.value_or("");
    }
  }
}

TEST(UpdaterFormats, VersionPrecedence) {
  // Each is lower than the next.
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.2.0", "1.10.0", "2.0.0"};
  std::string error;
  // Neighbours show the rules of semantic versioning: beta.2 is below beta.11 as numbers, alpha.1
  // below alpha.beta because a number ranks under a word, and 1.0.0-rc.1 below 1.0.0.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    SemVer a = *parseSemVer(ordered[i], error), b = *parseSemVer(ordered[i + 1], error);
    EXPECT_LT(compareSemVer(a, b), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(compareSemVer(b, a), 0) << ordered[i + 1] << " > " << ordered[i];
  }
  EXPECT_EQ(compareSemVer(*parseSemVer("1.5.8+build.1", error), *parseSemVer("1.5.8", error)), 0);
  // Among the refused texts are a missing third number, a leading zero, an empty identifier and a
  // leading blank; nothing is trimmed or repaired.
  for (const char* bad : {"v1.6.0", "1.6", "01.6.0", "1.6.0-", "1.6.0-01", "1.6.0+", "1.6.0-a..b", " 1.6.0"})
    EXPECT_FALSE(parseSemVer(bad, error).has_value()) << bad;
}

TEST(UpdaterFormats, PlatformKeyAndExecutableClass) {
  EXPECT_EQ(updatePlatformKey().substr(0, 6), "linux-");
  std::string self = readAll("/proc/self/exe");
  EXPECT_TRUE(isCompatibleExecutable(self));
  std::string otherMachine = self;
  // The machine field of an ELF header begins at byte 18, so the changed copy claims another
  // processor.
  otherMachine[18] ^= 0x7f;
  std::string otherClass = self;
  // Byte 4 holds the ELF class, 1 for 32-bit and 2 for 64-bit; this swaps one for the other.
  otherClass[4] = otherClass[4] == 2 ? 1 : 2;
  for (const std::string& bad : {otherMachine, otherClass, self.substr(0, 30), std::string("MZ\x90\x00", 4),
                                 std::string("#!/bin/sh\n")})
    EXPECT_FALSE(isCompatibleExecutable(bad));
  EXPECT_EQ(httpReasonPhrase(404), "Not Found");
  EXPECT_EQ(httpReasonPhrase(599), "<unknown status code>");
}

}  // namespace
