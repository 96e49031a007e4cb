// The resolver, the MIME types, the document policy and the embedded table.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "assets.h"
#include "config.h"
#include "dev_server.h"

using namespace velquor::shell;

namespace {

// A table built in the test from plain texts.
class TestTable {
 public:
  // Compresses each text and hashes its inline scripts with the same inlineScripts and scriptHash
  // that the tests use for their expected values. The map hands its entries over in ascending key
  // order, so the assets come out sorted by key.
  explicit TestTable(std::map<std::string, std::string> files) {
    for (auto& [key, text] : files) {
      keys_.push_back(key);
      // The encoder's bound for this input size plus 16 bytes of slack. `n` goes into the call
      // below as the capacity of `out` and comes back as the compressed length, which the resize
      // then trims to.
      std::size_t n = BrotliEncoderMaxCompressedSize(text.size()) + 16;
      std::vector<std::uint8_t> out(n);
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                            reinterpret_cast<const std::uint8_t*>(text.data()), &n, out.data());
      out.resize(n);
      blobs_.push_back(std::move(out));
      hashes_.emplace_back();
      // A text without inline scripts keeps an empty list, so its policy gains no hash.
      for (std::string_view s : inlineScripts(text)) hashes_.back().push_back(scriptHash(s));
      // The views point at the strings in hashes_.back(), so this entry's list must be complete
      // before they are taken.
      views_.emplace_back(hashes_.back().begin(), hashes_.back().end());
      // The third member is the length of the plain text, not of the blob: it is the size
      // brotliDecompress is called with.
      assets_.push_back({keys_.back(), blobs_.back(), text.size(), views_.back()});
    }
    // Set after the loop, when assets_ has stopped growing: a push_back may move its elements.
    table_.assets = assets_;
  }
  const AssetTable& table() const { return table_; }

 private:
  // Deques rather than vectors: push_back leaves the existing elements of a deque where they are,
  // so views into earlier entries stay valid while later ones are added.
  std::deque<std::string> keys_;
  std::deque<std::vector<std::uint8_t>> blobs_;
  std::deque<std::vector<std::string>> hashes_;
  std::deque<std::vector<std::string_view>> views_;
  std::vector<Asset> assets_;
  AssetTable table_;
};

// Built on the first call and shared by the tests after that, which is sound because it is handed
// out as const.
const TestTable& sampleTable() {
  // The image's text is the eight-byte PNG signature followed by "data", 12 bytes in all; the HEAD
  // test below relies on that length.
  static const TestTable t({
      {"/index.html", "<script>a()</script>main"},
      {"/calculator.html", "calc"},
      {"/setup-sheet.html", "sheet"},
      {"/docs/index.html", "docs"},
      {"/assets/a b.js", "js"},
      {"/app-icon.png", std::string("\x89PNG\r\n\x1a\n", 8) + "data"},
  });
  return t;
}

}  // namespace

TEST(Resolve, PathsToAssets) {
  struct Case {
    const char* path;
    const char* key;
  } cases[] = {
      {"/", "/index.html"},                  // the root
      {"", "/index.html"},                   // the empty path
      {"/calculator", "/calculator.html"},   // the form documents use outside the shell
      {"/calculator.html", "/calculator.html"},
      {"/setup-sheet/", "/setup-sheet.html"},  // one trailing slash removed
      {"/docs", "/docs/index.html"},         // folder index
      {"/assets/a%20b.js", "/assets/a b.js"},  // percent-decoded
      {"/nothing-here", "/index.html"},      // unknown names fall back to the main document
      {"/Calculator", "/index.html"},        // keys compare with case
      {"/calculator//", "/index.html"},      // only one slash is removed
      {"/%zz", "/index.html"},               // a malformed escape stays as it is
  };
  for (const Case& c : cases) {
    ResolveResult r = resolve(sampleTable().table(), c.path);
    // ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(r.resolved) << c.path;
    EXPECT_EQ(r.resolved->asset->key, c.key) << c.path;
  }
}

// Unknown names fall back to /index.html, so the lookup can fail here because the table lacks that
// document. The error gives the requested path without its leading slash.
TEST(Resolve, MissingIndexIsAnError) {
  TestTable t(std::map<std::string, std::string>{{"/calculator.html", "calc"}});
  ResolveResult r = resolve(t.table(), "/nope");
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.error, "asset not found: nope");
}

// Whichever of "?" and "#" comes first ends the path. In "/a#b?c" the question mark already
// belongs to the fragment.
TEST(Resolve, RequestPathDropsQueryAndFragment) {
  EXPECT_EQ(requestPath("/calculator?x=1#top"), "/calculator");
  EXPECT_EQ(requestPath("/a#b?c"), "/a");
}

TEST(Serve, DocumentCarriesItsPolicyAndImagesDoNot) {
  const std::string policy = "default-src 'self'; script-src 'self' 'unsafe-inline'; object-src 'none'";
  // The root resolves to /index.html, and its body must come back as the plain text although the
  // table holds it Brotli-compressed.
  ServeResult doc = serve(sampleTable().table(), policy, "/");
  ASSERT_TRUE(doc.response);
  EXPECT_EQ(doc.response->mime, "text/html");
  EXPECT_EQ(doc.response->body, "<script>a()</script>main");
  // The hash joins the end of script-src, not the end of the whole policy. Browsers that know
  // hashes ignore 'unsafe-inline' once one is listed, so an inline script whose hash is missing
  // would not run.
  EXPECT_EQ(*doc.response->contentSecurityPolicy,
            "default-src 'self'; script-src 'self' 'unsafe-inline' " + scriptHash("a()") +
                "; object-src 'none'");

  ServeResult png = serve(sampleTable().table(), policy, "/app-icon.png");
  ASSERT_TRUE(png.response);
  EXPECT_EQ(png.response->mime, "image/png");
  // The image is served without a policy at all, not with an empty one.
  EXPECT_FALSE(png.response->contentSecurityPolicy);
}

// The result puts the existing sources first, then the common hashes, then the document's own. A
// script-src made from nothing holds just the hashes and takes no sources over from default-src.
TEST(Policy, HashesGoToScriptSrcCommonFirst) {
  std::string_view common[] = {"'sha256-c'"};
  std::string_view own[] = {"'sha256-d1'", "'sha256-d2'"};
  // The irregular spacing is deliberate: two blanks after a semicolon, one before it and none at
  // all must all come out as "; " between directives.
  EXPECT_EQ(documentPolicy("default-src 'self';  script-src 'self' ;img-src data:", common, own),
            "default-src 'self'; script-src 'self' 'sha256-c' 'sha256-d1' 'sha256-d2'; img-src data:");
  // A missing script-src is created.
  EXPECT_EQ(documentPolicy("default-src 'self'", {}, own),
            "default-src 'self'; script-src 'sha256-d1' 'sha256-d2'");
}

TEST(Policy, ConfiguredPolicyHasTenDirectivesInOrder) {
  const std::string& p = shellConfig().contentSecurityPolicy;
  std::vector<std::string> names;
  std::size_t pos = 0;
  // Cuts the policy at "; " and keeps the first word of each part. The last part has no separator,
  // so `end` becomes the size and `pos` moves past it, which ends the loop.
  while (pos < p.size()) {
    std::size_t end = p.find("; ", pos);
    if (end == std::string::npos) end = p.size();
    std::string part = p.substr(pos, end - pos);
    names.push_back(part.substr(0, part.find(' ')));
    pos = end + 2;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"default-src", "script-src", "style-src", "font-src",
                                              "img-src", "connect-src", "object-src", "frame-src",
                                              "base-uri", "form-action"}));
  // The closing semicolon is part of the search, so a further source at the end of script-src
  // would fail the test.
  EXPECT_NE(p.find("script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval';"), std::string::npos);
  EXPECT_NE(p.find("font-src 'self'"), std::string::npos);
}

TEST(Mime, ByContentThenExtension) {
  struct Case {
    const char* key;
    const char* mime;
  } cases[] = {
      {"/index.html", "text/html"},       {"/assets/x.js", "text/javascript"},
      {"/assets/x.css", "text/css"},      {"/index.txt", "text/plain"},
      {"/assets/core.wasm", "application/wasm"}, {"/fonts/mono.woff2", "font/woff2"},
      {"/fonts/JetBrainsMono.ttf", "font/ttf"},  {"/blob", "application/octet-stream"},
  };
  // Empty content leaves the extension to decide; "/blob" has none and gets the generic type.
  for (const Case& c : cases) EXPECT_EQ(mimeType(c.key, {}), c.mime) << c.key;
  // The PNG signature and one more byte. The key "/logo" has no extension, so image/png can come
  // from the content alone.
  const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0};
  EXPECT_EQ(mimeType("/logo", png), "image/png");
}

// The input mixes what must be skipped (a commented script, one with src in capitals, the longer
// tag name "scripts") with what must be found: a ">" inside a quoted attribute, a partial end tag
// inside the text, an end tag with a blank, and an empty script.
TEST(InlineScripts, OnlyScriptsWithoutSrcByteForByte) {
  std::string html =
      "<!doctype html><!-- <script>commented()</script> -->"
      "<SCRIPT type=\"module\" src=\"/a.js\"></SCRIPT>"
      "<script>\n  one();\n</script>"
      "<script data-x='>'>two(\"</scrip\")</script >"
      "<scripts>not a script</scripts>"
      "<script id=x></script>";
  std::vector<std::string_view> s = inlineScripts(html);
  // Guards the indexing below. The empty script counts as the third.
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], "\n  one();\n");
  EXPECT_EQ(s[1], "two(\"</scrip\")");
  EXPECT_EQ(s[2], "");
}

TEST(Hash, KnownDigestsInTheirQuotedForm) {
  // SHA-256 of "" and of "abc" (FIPS 180-2 test vector), Base64 with padding.
  EXPECT_EQ(scriptHash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(scriptHash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // 32 digest bytes make 44 Base64 characters; with the seven of "sha256-" and two quotes that is
  // 53.
  EXPECT_EQ(scriptHash("").size(), 53u);
}

TEST(Utf8Lossy, InvalidSequencesBecomeReplacementCharacters) {
  EXPECT_EQ(utf8Lossy("a\xC3\xA9z"), "a\xC3\xA9z");
  // E9 opens a three-byte sequence but "z" cannot continue it, so E9 alone is replaced and "z"
  // survives.
  EXPECT_EQ(utf8Lossy("a\xE9z"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(utf8Lossy("\xE2\x82"), "\xEF\xBF\xBD");  // a cut-off sequence is one
  // After E0 the next byte must be at least A0, so E0 and 80 are replaced one by one. The literal
  // is split because "\x80A" would read as a single hex escape.
  EXPECT_EQ(utf8Lossy("\xE0\x80" "A"), "\xEF\xBF\xBD\xEF\xBF\xBD" "A");  // overlong
  EXPECT_EQ(utf8Lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
}

// The build hashes exactly what is served: recompute every document's hashes
// from the served body and compare them with its policy header.
TEST(EmbeddedTable, EveryInlineScriptOfEveryDocumentIsHashed) {
  const AssetTable& t = embeddedAssets();
  const std::string& configured = shellConfig().contentSecurityPolicy;
  int documents = 0;
  for (const char* key : {"/index.html", "/calculator.html", "/iso-tolerance.html",
                          "/setup-sheet.html", "/404.html"}) {
    // Checked first, since a missing document would otherwise be served as /index.html through the
    // fallback and its hashes would still match.
    ASSERT_TRUE(t.find(key)) << key;
    ServeResult r = serve(t, configured, key);
    ASSERT_TRUE(r.response) << key;
    std::vector<std::string_view> expected;
    std::vector<std::string> owned;
    for (std::string_view s : inlineScripts(r.response->body)) owned.push_back(scriptHash(s));
    // A second loop, because `expected` holds views of the strings in `owned`, and these may move
    // while that vector grows.
    for (const std::string& h : owned) expected.push_back(h);
    EXPECT_EQ(*r.response->contentSecurityPolicy, documentPolicy(configured, t.commonHashes, expected))
        << key;
    // Without this check a document in which no script was found would pass, as two policies
    // without own hashes are equal.
    EXPECT_FALSE(owned.empty()) << key << " has no inline script (the theme script is one)";
    ++documents;
  }
  EXPECT_EQ(documents, 5);
  for (const Asset& a : t.assets) {
    ASSERT_TRUE(brotliDecompress(a.compressed, a.size)) << a.key;
  }
}

TEST(DevServer, AnswersLikeTheWebView) {
  const std::string policy = "script-src 'self'";
  // The query is dropped and the short name resolves as in the tests above. "calc" has no inline
  // script, so the policy is sent as configured.
  std::string r = httpResponse(sampleTable().table(), policy, "GET", "/calculator?x");
  EXPECT_EQ(r.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_NE(r.find("Content-Type: text/html\r\n"), std::string::npos);
  EXPECT_NE(r.find("Content-Security-Policy: script-src 'self'\r\n"), std::string::npos);
  // The last line break of the header block followed directly by the body.
  EXPECT_EQ(r.substr(r.size() - 6), "\r\ncalc");

  std::string head = httpResponse(sampleTable().table(), policy, "HEAD", "/app-icon.png");
  // HEAD reports the length of the body it leaves out: 8 signature bytes and 4 of "data". The
  // reply ends with the blank line after the headers.
  EXPECT_NE(head.find("Content-Length: 12\r\n"), std::string::npos);
  EXPECT_EQ(head.find("Content-Security-Policy"), std::string::npos);
  EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");

  // A method other than GET or HEAD is refused, even for a path that exists.
  EXPECT_EQ(httpResponse(sampleTable().table(), policy, "POST", "/").substr(0, 12), "HTTP/1.1 405");
}
