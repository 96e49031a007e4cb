// Resolving request paths to embedded assets and building their responses.
#include "assets.h"

#include <brotli/decode.h>
#include <sodium.h>

#include <algorithm>

namespace velquor::shell {

namespace {

// Bytes outside A to Z pass unchanged, so UTF-8 text survives and the locale plays no part.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The prefix must be given in lower case, since only s is folded. at must not exceed s.size(), or
// the unsigned subtraction wraps round.
bool startsWithNoCase(std::string_view s, std::size_t at, std::string_view prefix) {
  if (s.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (asciiLower(s[at + i]) != prefix[i]) return false;
  return true;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Returns -1 for a character that is no hex digit, which percentDecode takes as the sign to keep
// the text as it is.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Directive name and its sources, in the order they stand.
struct Directive {
  // In lower case, as parsePolicy stores it, so documentPolicy can compare it directly.
  std::string name;
  std::vector<std::string> sources;
};

// Splits at semicolons, then at white space. "Default-Src 'self'; ; img-src a b" gives default-src
// with one source and img-src with two; the empty part is dropped. Repeated directives are kept.
std::vector<Directive> parsePolicy(std::string_view policy) {
  std::vector<Directive> out;
  std::size_t pos = 0;
  // The last part ends at policy.size(), which puts pos one past it and stops the loop. With pos
  // equal to the size, substr still gives a valid empty part.
  while (pos <= policy.size()) {
    std::size_t end = policy.find(';', pos);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view part = policy.substr(pos, end - pos);
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < part.size()) {
      while (i < part.size() && isHtmlSpace(part[i])) ++i;
      std::size_t start = i;
      while (i < part.size() && !isHtmlSpace(part[i])) ++i;
      if (i > start) tokens.emplace_back(part.substr(start, i - start));
    }
    if (!tokens.empty()) {
      Directive d;
      for (char c : tokens[0]) d.name.push_back(asciiLower(c));
      // Sources keep their case, because hashes and nonces depend on it.
      d.sources.assign(tokens.begin() + 1, tokens.end());
      out.push_back(std::move(d));
    }
    pos = end + 1;
  }
  return out;
}

}  // namespace

// Compares keys exactly, case included. The pointer leads into the table, so it is good only as
// long as the table's assets stay in place.
const Asset* AssetTable::find(std::string_view key) const {
  for (const Asset& a : assets)
    if (a.key == key) return &a;
  return nullptr;
}

// Cuts before any decoding: "/a.js?v=1" becomes "/a.js", while an encoded %3F remains part of the
// path.
std::string requestPath(std::string_view target) {
  std::size_t cut = target.find_first_of("?#");
  if (cut != std::string_view::npos) target = target.substr(0, cut);
  return std::string(target);
}

// Decodes in one pass, so "%2541" becomes "%41" and not "A". A percent sign without two hex digits
// after it is copied as it stands, as in "100%" or "%zz".
std::string percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// Tries the path itself, then as a page, then as a directory, and last the start page. "/docs/"
// loses its slash and is looked up as "/docs", "/docs.html", "/docs/index.html" and "/index.html".
// An unknown path therefore gets the start page, and the error comes only when the table lacks
// that too. Matching is against table keys; no file system is involved.
ResolveResult resolve(const AssetTable& table, std::string_view rawPath) {
  std::string_view trimmed = rawPath;
  // One slash goes, and before decoding, so an encoded slash at the end stays in the path.
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  std::string path = percentDecode(trimmed);
  if (path.empty())
    path = "index.html";
  else
    path.erase(0, 1);

  Resolved r;
  r.path = path;
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                    "/index.html"};
  for (const std::string& key : candidates) {
    if (const Asset* a = table.find(key)) {
      r.asset = a;
      return {std::move(r), {}};
    }
    // Collects the keys that were tried in vain before the match.
    r.fallbacks.push_back(key);
  }
  return {std::nullopt, "asset not found: " + path};
}

// Expects the decompressed body. The PNG signature outranks the name, so a PNG stored as .jpg is
// still served as image/png; otherwise the extension decides without regard to case, and an
// unknown one gives the generic binary type.
std::string mimeType(std::string_view key, std::span<const std::uint8_t> body) {
  static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (body.size() >= sizeof png && std::equal(png, png + sizeof png, body.begin()))
    return "image/png";
  struct Ext {
    std::string_view ext, mime;
  };
  static constexpr Ext table[] = {
      {".html", "text/html"},        {".js", "text/javascript"},
      {".mjs", "text/javascript"},   {".css", "text/css"},
      {".txt", "text/plain"},        {".png", "image/png"},
      {".wasm", "application/wasm"}, {".woff2", "font/woff2"},
      {".woff", "font/woff"},        {".ttf", "font/ttf"},
      {".otf", "font/otf"},          {".svg", "image/svg+xml"},
      {".json", "application/json"}, {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},       {".map", "application/json"},
  };
  std::string lower;
  for (char c : key) lower.push_back(asciiLower(c));
  for (const Ext& e : table)
    if (endsWith(lower, e.ext)) return std::string(e.mime);
  return "application/octet-stream";
}

// Adds the hashes to script-src and writes the policy out again: "img-src a" with one hash H
// becomes "img-src a; script-src H".
std::string documentPolicy(std::string_view configured,
                           std::span<const std::string_view> commonHashes,
                           std::span<const std::string_view> documentHashes) {
  std::vector<Directive> directives = parsePolicy(configured);
  // The first script-src is the one to extend, since browsers ignore a repeated directive.
  auto it = std::find_if(directives.begin(), directives.end(),
                         [](const Directive& d) { return d.name == "script-src"; });
  if (it == directives.end()) {
    directives.push_back({"script-src", {}});
    // push_back may move the elements, so the iterator has to be taken anew.
    it = directives.end() - 1;
  }
  for (std::string_view h : commonHashes) it->sources.emplace_back(h);
  for (std::string_view h : documentHashes) it->sources.emplace_back(h);

  std::string out;
  for (const Directive& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const std::string& s : d.sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

// Succeeds only if the stream decodes in full to exactly expectedSize bytes. A longer, shorter or
// broken one gives nullopt, never a partial result.
std::optional<std::string> brotliDecompress(std::span<const std::uint8_t> data,
                                            std::size_t expectedSize) {
  std::string out(expectedSize, '\0');
  if (expectedSize == 0) {
    // An empty file still has a (tiny) stream; decode it into a scratch byte.
    std::uint8_t scratch = 0;
    // n goes in as the room available and comes back as the number of bytes written, which must be
    // 0 here.
    std::size_t n = 1;
    if (BrotliDecoderDecompress(data.size(), data.data(), &n, &scratch) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        n != 0)
      return std::nullopt;
    return out;
  }
  std::size_t n = expectedSize;
  if (BrotliDecoderDecompress(data.size(), data.data(), &n,
                              reinterpret_cast<std::uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      n != expectedSize)
    return std::nullopt;
  return out;
}

// Copies valid sequences and puts U+FFFD in place of broken ones. E2 82 followed by "A" gives one
// replacement and then "A"; E0 80 gives two, because 80 may not follow E0 and cannot start a
// sequence either.
std::string utf8Lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size(), i = 0;
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  while (i < n) {
    unsigned char c = p[i];
    // Remains 0 for a byte that cannot start a sequence, 80 to C1 and F5 to FF.
    std::size_t len = 0;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
    }
    // Second-byte bounds of the lead byte (WHATWG UTF-8 decoder), so an
    // overlong form or a surrogate breaks at its first byte.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
    std::size_t k = 1;
    bool ok = len != 0;
    for (; ok && k < len; ++k) {
      // Past the end a zero stands in, so a sequence cut off by the end of the text fails without
      // reading beyond it.
      unsigned char b = i + k < n ? p[i + k] : 0;
      bool inRange = k == 1 ? (b >= lo && b <= hi) : (b & 0xC0) == 0x80;
      if (i + k >= n || !inRange) {
        ok = false;
        break;
      }
    }
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      // One replacement per maximal invalid prefix, as browsers decode.
      out.append(replacement);
      // k counts the lead byte and the continuation bytes that fitted. The byte that broke the
      // sequence is not skipped but looked at again as a possible start.
      i += std::max<std::size_t>(k, 1);
    }
  }
  return out;
}

// Returns the text of scripts without a src attribute, in document order. The results are views
// into html, which has to outlive them. They cover exactly what stands between the tags, white
// space included, because a hash over the text depends on every byte.
std::vector<std::string_view> inlineScripts(std::string_view html) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  const std::size_t n = html.size();
  while (i < n) {
    std::size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) break;
    // A script inside a comment does not run, so comments are passed over whole. An unclosed one
    // ends the scan.
    if (html.substr(lt, 4) == "<!--") {
      std::size_t end = html.find("-->", lt + 4);
      if (end == std::string_view::npos) break;
      i = end + 3;
      continue;
    }
    // The character after the name is tested too, so that "<scripts>" is not taken for a script.
    if (!startsWithNoCase(html, lt, "<script") || lt + 7 >= n ||
        !(isHtmlSpace(html[lt + 7]) || html[lt + 7] == '>' || html[lt + 7] == '/')) {
      i = lt + 1;
      continue;
    }
    // Attributes up to the closing '>', quoted values honoured.
    std::size_t p = lt + 7;
    bool hasSrc = false;
    while (p < n && html[p] != '>') {
      if (isHtmlSpace(html[p]) || html[p] == '/') {
        ++p;
        continue;
      }
      std::size_t nameStart = p;
      while (p < n && !isHtmlSpace(html[p]) && html[p] != '=' && html[p] != '>' && html[p] != '/')
        ++p;
      std::string name;
      for (std::size_t k = nameStart; k < p; ++k) name.push_back(asciiLower(html[k]));
      // The name alone counts, whatever its value. "data-src" is read as one name and does not
      // match.
      if (name == "src") hasSrc = true;
      while (p < n && isHtmlSpace(html[p])) ++p;
      if (p < n && html[p] == '=') {
        ++p;
        while (p < n && isHtmlSpace(html[p])) ++p;
        if (p < n && (html[p] == '"' || html[p] == '\'')) {
          char q = html[p];
          std::size_t close = html.find(q, p + 1);
          // Jumps past the closing quote, so a '>' inside a value does not end the tag. Without a
          // closing quote p becomes n and the scan stops below.
          p = close == std::string_view::npos ? n : close + 1;
        } else {
          while (p < n && !isHtmlSpace(html[p]) && html[p] != '>') ++p;
        }
      }
    }
    if (p >= n) break;
    std::size_t bodyStart = p + 1;
    std::size_t q = bodyStart;
    // Used when no end tag is found: the body then reaches to the end of the text.
    std::size_t bodyEnd = n;
    while (q < n) {
      std::size_t c = html.find("</", q);
      if (c == std::string_view::npos) break;
      if (startsWithNoCase(html, c, "</script") &&
          (c + 8 >= n || isHtmlSpace(html[c + 8]) || html[c + 8] == '>' || html[c + 8] == '/')) {
        bodyEnd = c;
        break;
      }
      q = c + 2;
    }
    if (!hasSrc) out.push_back(html.substr(bodyStart, bodyEnd - bodyStart));
    // Goes on at the end tag, which is passed over like other markup because its '<' is followed
    // by a slash.
    i = bodyEnd;
  }
  return out;
}

// Turns three bytes into four characters and pads the rest: "Man" gives "TWFu", "Ma" gives "TWE="
// and "M" gives "TQ==".
std::string base64Encode(std::span<const std::uint8_t> bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    std::uint32_t v = bytes[i] << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Gives a source expression ready for script-src; the single quotes belong to the policy syntax.
// The bytes must be the script text exactly as the browser sees it, since one changed space gives
// another hash.
std::string scriptHash(std::string_view bytes) {
  std::uint8_t digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return "'sha256-" + base64Encode(digest) + "'";
}

// Leads a request through the steps above: cut the query, resolve, decompress, choose the type.
// Only HTML gets a policy, with the table's common hashes and the document's own. On failure there
// is an error text and no response.
ServeResult serve(const AssetTable& table, std::string_view configuredPolicy,
                  std::string_view requestTarget) {
  ResolveResult r = resolve(table, requestPath(requestTarget));
  if (!r.resolved) return {std::nullopt, r.error};
  // resolve sets the asset before it returns a result, so the pointer is not null here.
  const Asset& a = *r.resolved->asset;
  std::optional<std::string> body = brotliDecompress(a.compressed, a.size);
  if (!body) return {std::nullopt, "asset is damaged: " + std::string(a.key)};
  Response resp;
  // The type is chosen before the body is moved away below, and by the asset's key rather than the
  // requested path: "/docs" answered by "/docs.html" is HTML.
  resp.mime = mimeType(a.key, std::span(reinterpret_cast<const std::uint8_t*>(body->data()),
                                        body->size()));
  if (endsWith(a.key, ".html")) {
    resp.body = utf8Lossy(*body);
    resp.contentSecurityPolicy =
        documentPolicy(configuredPolicy, table.commonHashes, a.scriptHashes);
  } else {
    resp.body = std::move(*body);
  }
  return {std::move(resp), {}};
}

}  // namespace velquor::shell
