// The command handler's argument rules and the file, dialog and link commands.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>

#include "commands.h"

using namespace velquor::shell;
namespace fs = std::filesystem;

namespace {

// A scripted desktop: environment, the dialog's answer, opened links.
class FakePlatform : public Platform {
 public:
  std::map<std::string, std::string> vars;
  // The path both dialogs return; nullopt plays a user who cancels.
  std::optional<std::string> answer;
  // Requests of the save dialog; openDialog leaves no record here.
  std::vector<SaveDialogRequest> shown;
  std::vector<std::string> opened;

  std::optional<std::string> saveDialog(const SaveDialogRequest& r) override {
    shown.push_back(r);
    return answer;
  }
  std::optional<std::string> openDialog(const OpenDialogRequest&) override { return answer; }
  void openUri(const std::string& url) override { opened.push_back(url); }
  // Like getenv, null for a variable that is not set. The pointer refers to the string in `vars`
  // and stays good until that entry is changed or removed.
  const char* env(const char* name) const override {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  }
};

// An empty folder for one test. The process id keeps parallel runs apart, and removing the folder
// first clears what an earlier use of the same name left.
fs::path scratch(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("vq-cmd-" + std::to_string(::getpid())) / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// Binary mode keeps CR LF and other bytes as given. The temporary stream closes at the end of the
// statement, so the content is in the file when the function returns.
void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, so a test that expects an empty file has
// to check its existence separately.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs one call through the handler; returns the reply.
Reply call(std::string_view name, const Json* args, Platform& platform, bool* known = nullptr) {
  // Stays in place if the handler never calls back, so a missing reply shows up as a failure with
  // this text.
  Reply out = Reply::fail("<no reply>");
  // The callback writes to the local `out`, so the reply has to arrive before invokeHandler
  // returns. A null `args` stands for a call whose payload was bytes instead of JSON.
  CommandRequest r{name, args, [&](Reply rep) { out = std::move(rep); }};
  bool k = invokeHandler(r, platform);
  if (known) *known = k;
  return out;
}

}  // namespace

// A missing key and a wrong type give different texts, and the type error names what was found:
// integers and booleans with their value, null, sequences and maps by kind alone.
TEST(Handler, ArgumentErrorsInReadingOrder) {
  FakePlatform p;
  struct Case {
    const char* name;
    Json args;
    const char* error;
  } cases[] = {
      {"read_file_content", Json::object(), "command read_file_content missing required key path"},
      {"read_file_content", {{"path", 5}},
       "invalid args `path` for command `read_file_content`: invalid type: integer `5`, expected a string"},
      {"read_file_content", {{"path", nullptr}},
       "invalid args `path` for command `read_file_content`: invalid type: null, expected a string"},
      {"write_file_content", {{"content", "x"}}, "command write_file_content missing required key path"},
      // The first failing argument ends the call: `content` is not looked at.
      {"write_file_content", {{"path", Json::array()}},
       "invalid args `path` for command `write_file_content`: invalid type: sequence, expected a string"},
      {"save_file_dialog", {{"content", "x"}, {"defaultFilename", "a.xls"}, {"filterName", {{"a", 1}}}},
       "invalid args `filterName` for command `save_file_dialog`: invalid type: map, expected a string"},
      {"save_binary_file_dialog",
       {{"contentBase64", ""}, {"defaultFilename", "r.xlsx"}, {"filterName", "X"}, {"filterExt", "xlsx"}},
       "command save_binary_file_dialog missing required key defaultDir"},
      {"open_url", {{"url", true}},
       "invalid args `url` for command `open_url`: invalid type: boolean `true`, expected a string"},
  };
  for (const Case& c : cases) {
    Reply r = call(c.name, &c.args, p);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, c.error);
  }
  EXPECT_TRUE(p.shown.empty());  // no dialog appeared for a bad call

  // No JSON arguments: the error names `content`, the first key the command reads.
  Reply bytes = call("save_csv_to_downloads", nullptr, p);
  EXPECT_EQ(bytes.error,
            "command save_csv_to_downloads expected a value for key content but the IPC call used a "
            "bytes payload");

  // Starts as true, so the false expected below has to come from the handler.
  bool known = true;
  Json none = Json::object();
  call("read_file", &none, p, &known);
  EXPECT_FALSE(known);
  EXPECT_EQ(unknownCommand("read_file"), "Command read_file not found");
}

// Three checks can refuse a file: its extension, its kind, and then its size or encoding. Names
// without an extension are accepted, but "PROG." has an empty one and is refused, with the error
// showing just the dot.
TEST(ReadFileContent, AcceptedNamesSizesAndEncodings) {
  fs::path d = scratch("read");
  writeFile(d / "PART.NC", "G0 X1\r\nM30\r\n");            // CR LF kept
  writeFile(d / "PROG", "\xEF\xBB\xBFO1000\n");            // no extension, BOM kept
  writeFile(d / ".nc", "hidden");                           // a leading dot is no extension
  writeFile(d / "a.b.TXT", "x");
  writeFile(d / "part.DXF", "0\nSECTION\n");
  writeFile(d / "PROG.", "x");
  // E8 would need continuation bytes after it, and ED is not one, so the text is not valid UTF-8.
  writeFile(d / "latin2.nc", "(\xE8\xED\xB9la)\n");         // single-byte code page
  // 20 * 1024 * 1024 = 20971520 bytes, exactly the limit; the next file is one byte over it.
  writeFile(d / "exact.nc", std::string(20971520, 'a'));
  writeFile(d / "over.nc", std::string(20971521, 'a'));
  // The folder and the FIFO carry an accepted extension, so their refusal must come from the check
  // for a regular file.
  fs::create_directories(d / "x.nc");
  fs::create_symlink(d / "PART.NC", d / "link.nc");
  ::mkfifo((d / "pipe.nc").c_str(), 0644);

  struct Case {
    const char* name;
    bool ok;
    std::string out;  // text or error
  } cases[] = {
      {"PART.NC", true, "G0 X1\r\nM30\r\n"},
      {"PROG", true, "\xEF\xBB\xBFO1000\n"},
      {".nc", true, "hidden"},
      {"a.b.TXT", true, "x"},
      {"link.nc", true, "G0 X1\r\nM30\r\n"},  // links are followed
      {"part.DXF", false, "Unsupported file type: .dxf"},
      {"PROG.", false, "Unsupported file type: ."},
      {"x.nc", false, "Not a regular file"},
      {"pipe.nc", false, "Not a regular file"},  // never blocks on a FIFO
      {"latin2.nc", false, "stream did not contain valid UTF-8"},
      {"missing.nc", false, "No such file or directory (os error 2)"},
      {"over.nc", false, "File too large (20971521 bytes, limit 20971520 bytes)"},
  };
  for (const Case& c : cases) {
    Reply r = readFileContent((d / c.name).string());
    EXPECT_EQ(r.ok, c.ok) << c.name << ": " << r.error;
    if (c.ok)
      EXPECT_EQ(r.value.get<std::string>(), c.out) << c.name;
    else
      EXPECT_EQ(r.error, c.out) << c.name;
  }
  // The limit is inclusive. The content is compared by size alone, which keeps 20 MB out of a
  // failure message.
  Reply exact = readFileContent((d / "exact.nc").string());
  ASSERT_TRUE(exact.ok);
  EXPECT_EQ(exact.value.get<std::string>().size(), 20971520u);
}

// Looks at the last path component only, so the dot in "/a.dir/PROG" does not count. A trailing
// dot gives an empty extension, which is not the same as none.
TEST(Extension, FinalComponentRules) {
  EXPECT_EQ(lowerExtension("/a/b/PART.Nc"), "nc");
  EXPECT_EQ(lowerExtension("/a.dir/PROG"), std::nullopt);
  EXPECT_EQ(lowerExtension("/a/.nc"), std::nullopt);
  EXPECT_EQ(lowerExtension("x."), "");
  // The extension is added when the name has none; "report.XLSX" stays as it is instead of
  // becoming "report.XLSX.xlsx".
  EXPECT_EQ(withDefaultExtension("/d/report", "xlsx"), "/d/report.xlsx");
  EXPECT_EQ(withDefaultExtension("/d/report.XLSX", "xlsx"), "/d/report.XLSX");
  EXPECT_EQ(withDefaultExtension("/d.x/report", "xls"), "/d.x/report.xls");
}

TEST(WriteFileContent, CreatesTruncatesAndReportsSystemErrors) {
  fs::path d = scratch("write");
  // Longer than the new text, so a write that did not truncate would leave a visible tail.
  writeFile(d / "a.nc", "old and longer");
  EXPECT_TRUE(writeFileContent((d / "a.nc").string(), "new").ok);
  EXPECT_EQ(readAll(d / "a.nc"), "new");
  // Missing parent folders are not created; the system's error is passed on with its number.
  Reply r = writeFileContent((d / "no-such-folder" / "a.nc").string(), "x");
  EXPECT_EQ(r.error, "No such file or directory (os error 2)");
}

// The system's calls stop at a NUL byte: a name that hides one must not pass
// a check of the whole text and then reach another file.
TEST(Commands, RefuseANulByteInAPathOrFileName) {
  fs::path d = scratch("nul");
  // The whole text of the first case ends in ".nc", while a system call would stop at the NUL and
  // open secret.key.
  writeFile(d / "secret.key", "KEY");
  FakePlatform p;
  // HOME and the dialog's answer are usable on purpose: if a bad name got through, its file would
  // appear and the checks at the end would find it.
  p.vars["HOME"] = d.string();
  p.answer = (d / "chosen.xls").string();
  // Built by count, because a "\0" literal added as a C string would append nothing.
  const std::string nul(1, '\0');
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  const Case cases[] = {
      {"read_file_content", {{"path", (d / "secret.key").string() + nul + ".nc"}}, "Invalid path"},
      {"write_file_content", {{"path", (d / "w.nc").string() + nul + "x"}, {"content", "c"}}, "Invalid path"},
      {"save_csv_to_downloads", {{"content", "c"}, {"filename", "a.csv" + nul + "b"}}, "Invalid file name"},
      {"save_file_dialog",
       {{"content", "c"}, {"defaultFilename", "a.xls" + nul + "b"}, {"filterName", "X"}, {"filterExt", "xls"}},
       "Invalid file name"},
      {"save_binary_file_dialog",
       {{"contentBase64", ""}, {"defaultFilename", "a"}, {"defaultDir", d.string() + nul + "x"},
        {"filterName", "X"}, {"filterExt", "xlsx"}},
       "Invalid path"},
  };
  for (const Case& c : cases) {
    Reply r = call(c.command, &c.args, p);
    EXPECT_FALSE(r.ok) << c.command;
    // rfind with position 0 tests for a prefix; the rest of the message is only searched for
    // "NUL".
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << c.command << ": " << r.error;
    EXPECT_NE(r.error.find("NUL"), std::string::npos) << c.command;
  }
  // The two dialog commands must refuse the name or folder before they ask the user anything.
  EXPECT_TRUE(p.shown.empty());
  EXPECT_FALSE(fs::exists(d / "w.nc"));
  EXPECT_FALSE(fs::exists(d / "Downloads" / "a.csv"));
  EXPECT_FALSE(fs::exists(d / "chosen.xls"));
}

// A FIFO blocks its writer until a reader comes, and that would stop every
// window: writes go only to regular files, and fail at once otherwise.
TEST(WriteFileContent, OnlyRegularFilesAndNeverBlocks) {
  fs::path d = scratch("fifo");
  ASSERT_EQ(::mkfifo((d / "pipe.nc").c_str(), 0600), 0);
  fs::create_directories(d / "folder.nc");
  for (const fs::path& target : {d / "pipe.nc", d / "folder.nc"}) {
    // Runs on its own thread so that a write that blocks can be noticed here instead of hanging
    // the whole test program.
    auto pending = std::async(std::launch::async, [&] { return writeFileContent(target.string(), "x"); });
    if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      // Opening the reading end lets a writer stuck in open go on, and O_NONBLOCK keeps this open
      // from waiting itself. The release is needed before FAIL, because the destructor of a future
      // from std::async waits for its task.
      int reader = ::open((d / "pipe.nc").c_str(), O_RDONLY | O_NONBLOCK);  // frees the writer
      // The reader is closed after the writer has finished: writing to a FIFO without a reader
      // raises SIGPIPE.
      pending.wait();
      ::close(reader);
      FAIL() << "the write to " << target << " blocked";
    }
    // The folder gets the same text as the FIFO, not the system's own error for opening a
    // directory.
    EXPECT_EQ(pending.get().error, "Not a regular file") << target;
  }
  // A link to a regular file is followed; an existing file keeps its content
  // until the write succeeds.
  writeFile(d / "real.nc", "old");
  fs::create_symlink(d / "real.nc", d / "link.nc");
  // The target is read back through its real name, which shows that the link was followed and not
  // replaced by a new file.
  EXPECT_TRUE(writeFileContent((d / "link.nc").string(), "new").ok);
  EXPECT_EQ(readAll(d / "real.nc"), "new");
}

TEST(SaveCsvToDownloads, DownloadsFolderAndFinalName) {
  fs::path d = scratch("csv");
  FakePlatform p;
  p.vars["HOME"] = d.string();
  // The scratch folder starts without a Downloads folder, so a successful save shows that it is
  // created on demand.
  Reply plain = saveCsvToDownloads("a;b\n", "stats.csv", p);
  ASSERT_TRUE(plain.ok) << plain.error;
  EXPECT_EQ(plain.value, (d / "Downloads" / "stats.csv").string());
  EXPECT_EQ(readAll(d / "Downloads" / "stats.csv"), "a;b\n");

  // Only the final name is used, whatever folder the name carries.
  Reply nested = saveCsvToDownloads("x", "../../etc/C:\\evil\\out.csv", p);
  ASSERT_TRUE(nested.ok);
  // Both "/" and "\" separate folders here, whatever the platform, so "../../etc/C:\evil\out.csv"
  // is reduced to "out.csv" and cannot leave the Downloads folder.
  EXPECT_EQ(nested.value, (d / "Downloads" / "out.csv").string());

  // USERPROFILE comes first.
  p.vars["USERPROFILE"] = (d / "profile").string();
  EXPECT_EQ(downloadsFolder(p), d / "profile" / "Downloads");
  // A value that is not valid Unicode is passed over.
  p.vars["USERPROFILE"] = "\xFF";
  // FF cannot occur in UTF-8, so USERPROFILE is skipped and HOME decides again.
  EXPECT_EQ(downloadsFolder(p), d / "Downloads");

  // The final name is what counts: "dir/" leaves an empty one, and "a\.." leaves "..", which would
  // name the parent folder.
  for (const char* bad : {"", ".", "..", "dir/", "a\\.."}) {
    Reply r = saveCsvToDownloads("x", bad, p);
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_EQ(r.error.rfind("Invalid file name", 0), 0u) << bad;
  }
}

TEST(SaveCsvToDownloads, WithoutHomeWritesIntoTheCurrentFolder) {
  fs::path d = scratch("cwd");
  // The current folder belongs to the whole process, so it is saved here and put back directly
  // after the call, before an ASSERT could leave the test early.
  fs::path before = fs::current_path();
  fs::current_path(d);
  FakePlatform p;
  Reply r = saveCsvToDownloads("x", "c.csv", p);
  fs::current_path(before);
  ASSERT_TRUE(r.ok) << r.error;
  // With neither variable set the returned path is relative and starts with a dot.
  EXPECT_EQ(r.value.get<std::string>().rfind(".", 0), 0u);
  EXPECT_EQ(readAll(d / "c.csv"), "x");
}

// Four characters carry 24 bits, three bytes. Of a remainder, three characters (18 bits) give two
// bytes and two (12 bits) give one, but a single character holds 6 bits and cannot fill a byte,
// hence the length error for "TWFuY". CR, LF and "=" are skipped; blanks, tabs and the URL-safe
// "-" and "_" are errors.
TEST(Base64, StrictDecoder) {
  struct Case {
    const char* text;
    const char* bytes;  // nullptr: error
    const char* error;
  } cases[] = {
      {"TWFu", "Man", nullptr},
      {"TW=Fu", "Man", nullptr},  // "=" skipped anywhere, not the end
      {"TWE", "Ma", nullptr},     // three left over: two bytes
      {"TQ", "M", nullptr},       // two left over: one byte
      {"TWE=", "Ma", nullptr},
      {"TWFu\r\nTWFu\n", "ManMan", nullptr},
      {"", "", nullptr},
      {"TWFuY", nullptr, "Invalid base64 length"},
      {"TW Fu", nullptr, "Invalid base64 character"},
      {"TW-u", nullptr, "Invalid base64 character"},
      {"TW_u", nullptr, "Invalid base64 character"},
      {"TW\tu", nullptr, "Invalid base64 character"},
      {"TW\xC3\xA9u", nullptr, "Invalid base64 character"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto out = base64Decode(c.text, error);
    if (c.bytes) {
      ASSERT_TRUE(out) << c.text << ": " << error;
      EXPECT_EQ(std::string(out->begin(), out->end()), c.bytes) << c.text;
    } else {
      EXPECT_FALSE(out) << c.text;
      EXPECT_EQ(error, c.error) << c.text;
    }
  }
  // A long text broken into lines of 76 characters decodes as one line.
  std::string line(76, 'A'), broken, joined;
  // Three lines of 76 characters, each 19 full groups of four, so the breaks fall between groups
  // and the 228 characters decode to 171 bytes.
  for (int i = 0; i < 3; ++i) {
    broken += line + "\r\n";
    joined += line;
  }
  std::string e1, e2;
  EXPECT_EQ(base64Decode(broken, e1), base64Decode(joined, e2));
}

TEST(SaveDialogs, SettingsCancelWriteAndStartFolder) {
  fs::path d = scratch("dialog");
  FakePlatform p;
  p.vars["HOME"] = d.string();

  Json args = {{"content", "x;y"}, {"defaultFilename", "sheet.xls"}, {"filterName", "Excel (XLS)"},
               {"filterExt", "xls"}};
  Reply cancelled = call("save_file_dialog", &args, p);
  EXPECT_TRUE(cancelled.ok);
  // Cancelling is a success with a null value, so the page can tell it from an error.
  EXPECT_TRUE(cancelled.value.is_null());
  ASSERT_EQ(p.shown.size(), 1u);
  EXPECT_EQ(p.shown[0].title, "Save file");
  EXPECT_EQ(p.shown[0].defaultFilename, "sheet.xls");
  EXPECT_EQ(p.shown[0].filterName, "Excel (XLS)");
  EXPECT_EQ(p.shown[0].filterExt, "xls");
  EXPECT_EQ(p.shown[0].startFolder, d / "Downloads");
  // The dialog is offered the Downloads folder as a start although it does not exist; unlike
  // saveCsvToDownloads, this command leaves it uncreated.
  EXPECT_FALSE(fs::exists(d / "Downloads"));  // not created

  p.answer = (d / "out.xls").string();
  Reply saved = call("save_file_dialog", &args, p);
  // The reply carries the path the user chose, not the suggested file name.
  EXPECT_EQ(saved.value, p.answer);
  EXPECT_EQ(readAll(d / "out.xls"), "x;y");

  // Bytes from Base64; the start folder is defaultDir only when it is a folder.
  fs::create_directories(d / "reports");
  writeFile(d / "afile", "");
  // The folder given by the page and the one the dialog should start in. A plain file, a missing
  // path and an empty text all fall back to Downloads without an error.
  struct Dir {
    std::string given;
    fs::path start;
  } dirs[] = {{(d / "reports").string(), d / "reports"},
              {(d / "afile").string(), d / "Downloads"},
              {(d / "gone").string(), d / "Downloads"},
              {"", d / "Downloads"}};
  p.answer = (d / "r.xlsx").string();
  for (const Dir& dir : dirs) {
    // "UEsD" decodes to 50 4B 03 and "BA==" to 04. The line break between them must be skipped,
    // which gives the four bytes compared after the loop.
    Json b = {{"contentBase64", "UEsD\r\nBA=="}, {"defaultFilename", "r.xlsx"}, {"defaultDir", dir.given},
              {"filterName", "Excel Workbook (XLSX)"}, {"filterExt", "xlsx"}};
    Reply r = call("save_binary_file_dialog", &b, p);
    EXPECT_EQ(r.value, p.answer);
    EXPECT_EQ(p.shown.back().startFolder, dir.start) << dir.given;
  }
  EXPECT_EQ(readAll(d / "r.xlsx"), std::string("PK\x03\x04", 4));

  // A decoding error comes before any dialog.
  std::size_t shownBefore = p.shown.size();
  Json bad = {{"contentBase64", "TWFuY"}, {"defaultFilename", "r.xlsx"}, {"defaultDir", ""},
              {"filterName", "X"}, {"filterExt", "xlsx"}};
  EXPECT_EQ(call("save_binary_file_dialog", &bad, p).error, "Invalid base64 length");
  EXPECT_EQ(p.shown.size(), shownBefore);

  // An empty text writes an empty file.
  bad["contentBase64"] = "";
  p.answer = (d / "empty.xlsx").string();
  EXPECT_TRUE(call("save_binary_file_dialog", &bad, p).ok);
  // Existence is checked on its own, because file_size would throw for a missing file and end the
  // test with an exception.
  EXPECT_TRUE(fs::exists(d / "empty.xlsx"));
  EXPECT_EQ(fs::file_size(d / "empty.xlsx"), 0u);

  // A write error after the dialog is the system's text.
  p.answer = (d / "none" / "x.xls").string();
  EXPECT_EQ(call("save_file_dialog", &args, p).error, "No such file or directory (os error 2)");
}

// Only web and mail links reach the system's handler: any other scheme
// (a file: link to a launcher, javascript:, data:) is refused with its reason.
TEST(OpenUrl, WebAndMailLinksOnly) {
  // The scheme is compared without regard to case.
  const char* opened[] = {"https://example.com/a?b=c", "http://example.com", "HTTPS://EXAMPLE.COM",
                          "mailto:office@example.com"};
  // Besides other schemes, the list has texts whose scheme cannot be taken at face value: a
  // leading blank, an empty scheme before the colon, an empty text, and an https link with a line
  // break in it.
  const char* refused[] = {"file:///home/u/evil.desktop", "javascript:alert(1)", "data:text/html,<b>x</b>",
                           "ftp://example.com", "not a link at all", " https://example.com", ":x", "",
                           "https://example.com/\nx"};
  FakePlatform p;
  for (const char* url : opened) {
    Json args = {{"url", url}};
    Reply r = call("open_url", &args, p);
    EXPECT_TRUE(r.ok && r.value.is_null()) << url << ": " << r.error;
  }
  // The links arrive in order and unchanged; the one in capitals is not rewritten to lower case.
  EXPECT_EQ(p.opened, std::vector<std::string>(std::begin(opened), std::end(opened)));
  // Emptied so that the last check of this test sees just what the refused links might have
  // opened.
  p.opened.clear();
  for (const char* url : refused) {
    Json args = {{"url", url}};
    Reply r = call("open_url", &args, p);
    EXPECT_FALSE(r.ok) << url;
    EXPECT_NE(r.error.find("only https:, http: and mailto: links"), std::string::npos) << url << ": " << r.error;
  }
  // The full text once, with the scheme named; the loop above looks for the common part, since not
  // every refused text has a scheme to name.
  Json file = {{"url", "file:///x"}};
  EXPECT_EQ(call("open_url", &file, p).error,
            "Links of the scheme file: are not opened; only https:, http: and mailto: links are");
  EXPECT_TRUE(p.opened.empty());
}

TEST(OpenFileDialog, PathNameAndTextOfTheChosenFile) {
  fs::path d = scratch("open");
  writeFile(d / "P1.NC", "O1\n");
  FakePlatform p;
  Json args = {{"filterName", "CNC"}, {"filterExts", "nc;tap"}};
  // `answer` is still unset, so this is a dismissed dialog, and the reply is null as for the save
  // dialogs.
  Reply none = call("open_file_dialog", &args, p);
  EXPECT_TRUE(none.value.is_null());
  p.answer = (d / "P1.NC").string();
  Reply r = call("open_file_dialog", &args, p);
  ASSERT_TRUE(r.ok) << r.error;
  // The path is the full one the dialog returned, the name its last component with its case kept,
  // and the content the file's text.
  EXPECT_EQ(r.value.dump(), Json({{"path", *p.answer}, {"name", "P1.NC"}, {"content", "O1\n"}}).dump());
}

TEST(OpenFileDialog, AFileThatCannotBeReadIsNamedInTheError) {
  fs::path d = scratch("open-bad");
  // FF and FE do not occur in UTF-8. The length of 6 counts "O1" and its line break, the two bad
  // bytes and the last line break.
  writeFile(d / "BIN.NC", std::string("O1\n\xff\xfe\n", 6));
  FakePlatform p;
  Json args = {{"filterName", "CNC"}, {"filterExts", "nc"}};
  p.answer = (d / "BIN.NC").string();
  Reply r = call("open_file_dialog", &args, p);
  EXPECT_FALSE(r.ok);
  // The same reason that read_file_content gives, with the file's name in front: the page did not
  // choose the file and could not name it otherwise.
  EXPECT_EQ(r.error, "BIN.NC: stream did not contain valid UTF-8");
}
