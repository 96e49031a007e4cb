// The documents embedded in the executable: the asset table, the resolver
// from a request path to an asset, and the responses the web views receive.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::shell {

struct Asset {
  std::string_view key;  // "/index.html", "/assets/index-3f2a.js", ...
  std::span<const std::uint8_t> compressed;  // Brotli stream
  std::size_t size = 0;  // bytes after decompression
  std::span<const std::string_view> scriptHashes;  // HTML documents only
};

struct AssetTable {
  std::span<const Asset> assets;
  // Hashes of scripts the host places in every document (none here: the
  // bridge is a user script, which the page's policy does not govern).
  std::span<const std::string_view> commonHashes;

  const Asset* find(std::string_view key) const;
};

// The table generated from the web build when the executable is built.
const AssetTable& embeddedAssets();

struct Resolved {
  const Asset* asset = nullptr;
  std::string path;  // the decoded request path the lookup started from
  std::vector<std::string> fallbacks;  // lookups that missed, for the debug log
};

// Path of a request address without its query and fragment.
std::string requestPath(std::string_view target);

// Percent-decoding; a malformed escape stays as it stands.
std::string percentDecode(std::string_view s);

// Finds the asset for a request path ("/", "/calculator", "/setup-sheet/").
// Without a match the error text is "asset not found: " + path.
struct ResolveResult {
  std::optional<Resolved> resolved;
  std::string error;
};
ResolveResult resolve(const AssetTable& table, std::string_view path);

// MIME type of an asset from its key, and for images from their bytes.
std::string mimeType(std::string_view key, std::span<const std::uint8_t> body);

// The policy of one document: the configured one with the common hashes and
// the document's own hashes appended to script-src.
std::string documentPolicy(std::string_view configured,
                           std::span<const std::string_view> commonHashes,
                           std::span<const std::string_view> documentHashes);

struct Response {
  int status = 200;
  std::string mime;
  std::string body;
  std::optional<std::string> contentSecurityPolicy;
};

// The response a web view (or the development server) receives for a path.
// Fails with the resolver's error text.
struct ServeResult {
  std::optional<Response> response;
  std::string error;
};
ServeResult serve(const AssetTable& table, std::string_view configuredPolicy,
                  std::string_view requestTarget);

// Brotli decompression; nullopt for a damaged stream.
std::optional<std::string> brotliDecompress(std::span<const std::uint8_t> data,
                                            std::size_t expectedSize);

// Invalid UTF-8 sequences replaced by U+FFFD.
std::string utf8Lossy(std::string_view bytes);

// The text of every script element without a src attribute, in document order,
// byte for byte as it stands in the document.
std::vector<std::string_view> inlineScripts(std::string_view html);

// "'sha256-" + Base64(SHA-256(bytes)) + "'".
std::string scriptHash(std::string_view bytes);

std::string base64Encode(std::span<const std::uint8_t> bytes);

}  // namespace velquor::shell
