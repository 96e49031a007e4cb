// The update service on Linux: libcurl for the transfers (https only, also
// after redirects; certificates always verified), libsodium for the minisign
// check, and an atomic replacement of the running executable.
#include "updater.h"

#include <curl/curl.h>
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "log.h"
#include "oserror.h"

namespace velquor::shell {

namespace fs = std::filesystem;

namespace {

// Errors travel through the update code as UpdateError. The functions that answer with a Reply or
// an error text catch it and hand on its message.
[[noreturn]] void fail(std::string message) { throw UpdateError{std::move(message)}; }

// ---- HTTP -------------------------------------------------------------

void curlGlobalInit() {
  // libcurl's global set-up has to be done before a handle is used, and call_once keeps it to a
  // single run even when two threads start requests together.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A true transportOk says only that an answer arrived complete. The caller still has to look at
// the status, which may be a 404 or a 500.
struct HttpResult {
  bool transportOk = false;
  std::string transportError;
  long status = 0;
  std::optional<std::uint64_t> contentLength;
  std::string body;
};

// Where a download's package goes as it arrives: the staged file and the
// running hash of the pre-hashed signature.
struct PackageSink {
  // Borrowed from the StagedUpdate, which closes it; the sink must not.
  int fd = -1;
  crypto_generichash_state hash;
  // Bytes both written and hashed, which makes it the length of the file as well.
  std::uint64_t received = 0;
  const InstallFileOps* ops = nullptr;
};

// The state of one request, passed to the libcurl callbacks as their user pointer. It lives on
// httpGet's stack and is valid only while the transfer runs.
struct Transfer {
  const UpdateRequest* request = nullptr;
  bool download = false;
  bool successStatus = false;  // of the response being read
  HttpResult* result = nullptr;
  PackageSink* sink = nullptr;
  std::string failure;  // the transfer's own reason to stop it
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

std::string tooLargeText(std::uint64_t size, std::uint64_t limit) {
  return "The update package is too large (" + std::to_string(size) + " bytes, limit " +
         std::to_string(limit) + " bytes)";
}

bool plainDecimal(std::string_view s, std::uint64_t& out) {
  // Nineteen digits reach at most 9999999999999999999, which is below 2^64, so the loop needs no
  // overflow check. Signs, blanks and longer numbers are refused.
  if (s.empty() || s.size() > 19) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  out = v;
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // A header line arrives with its line end attached, so CR and LF are cut from the back as well.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Headers of every response pass through here, redirects included; only the
// last response's length counts, so each status line starts afresh.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // libcurl passes one complete header line for each call, without a terminating zero, so the
  // length must come from the two counts.
  std::string_view line(data, size * count);
  if (line.substr(0, 5) == "HTTP/") {
    t->result->contentLength.reset();
    // "HTTP/1.1 200 OK": the code follows the first blank.
    std::size_t sp = line.find(' ');
    // For "HTTP/2 204" the digits build up as 2, 20, 204. Without a blank the loop does not run
    // and the code stays 0, which is no success.
    long code = 0;
    for (std::size_t i = sp == std::string_view::npos ? line.size() : sp + 1;
         i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
      code = code * 10 + (line[i] - '0');
    // A redirect such as 302 clears this flag, which keeps the redirect's own body out of the
    // package file and its hash.
    t->successStatus = code >= 200 && code <= 299;
  }
  std::size_t colon = line.find(':');
  if (colon != std::string_view::npos && equalsIgnoringCase(line.substr(0, colon), "content-length")) {
    // A length that is not a plain number counts as unknown and does not fail the transfer; the
    // limit is then enforced in onBody.
    std::uint64_t v;
    if (plainDecimal(trimmed(line.substr(colon + 1)), v))
      t->result->contentLength = v;
    else
      t->result->contentLength.reset();
    // A declared size above the limit is refused before any of it arrives.
    const std::uint64_t limit = t->request->limits.maxPackageBytes;
    if (t->sink && t->successStatus && t->result->contentLength && *t->result->contentLength > limit) {
      t->failure = tooLargeText(*t->result->contentLength, limit);
      // Any return other than the size passed in makes libcurl stop. httpGet then reports the
      // failure text set here in place of libcurl's general error.
      return 0;
    }
  }
  return size * count;
}

bool writeAll(PackageSink& sink, const char* data, std::size_t size, std::string& failure) {
  // The request may supply its own write function; without one the system call is used.
  auto doWrite = sink.ops && sink.ops->write ? sink.ops->write : &::write;
  while (size > 0) {
    ssize_t n = doWrite(sink.fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing without an error is treated as EIO, otherwise the loop would
    // never end.
    if (n <= 0) {
      failure = osErrorText(n < 0 ? errno : EIO);
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // Returning 0 stops the transfer with a write error and no failure text. httpGet sees the cancel
  // flag and reports a cancellation.
  if (t->request->cancel && t->request->cancel->load()) return 0;
  const std::size_t n = size * count;
  // The package, the body of a download's success answer, goes to its file;
  // only it counts as progress.
  if (t->sink && t->successStatus) {
    PackageSink& sink = *t->sink;
    const std::uint64_t limit = t->request->limits.maxPackageBytes;
    // Checked on the arriving data too, since the server may have declared no length. With a limit
    // of 100 and 90 bytes received, a chunk of 20 is refused as 110 before any of it is written.
    if (sink.received + n > limit) {
      t->failure = tooLargeText(sink.received + n, limit);
      return 0;
    }
    if (!writeAll(sink, data, n, t->failure)) return 0;
    // Hashed in the order of arrival and only after the write succeeded, so the digest describes
    // the file's contents without reading them again.
    crypto_generichash_update(&sink.hash, reinterpret_cast<const unsigned char*>(data), n);
    sink.received += n;
    if (t->request->onProgress) t->request->onProgress(sink.received, t->result->contentLength);
    return n;
  }
  // Claims the data as taken so that the transfer runs to its end; stopping here would lose the
  // status that the caller reports.
  if (t->download) return n;  // an error page: only its status is reported
  // Keeps the answer held in memory bounded, whatever length the server declared or left out.
  if (t->result->body.size() + n > t->request->limits.maxAnswerBytes) {
    t->failure = "The update server's answer is too large (more than " +
                 std::to_string(t->request->limits.maxAnswerBytes) + " bytes)";
    return 0;
  }
  t->result->body.append(data, n);
  return n;
}

// A server that trickles just fast enough to pass the low-speed limit must not
// hold the update dialog for ever.
std::uint64_t deadlineSeconds(const UpdateLimits& limits, std::uint64_t bytes) {
  // The inner maximum prevents a division by zero. For example, with a floor of 600 seconds and
  // 50,000 bytes per second, 10,000,000 bytes scale to 200 and get 600 seconds, while 100,000,000
  // bytes get 2000.
  std::uint64_t scaled = bytes / std::max<std::uint64_t>(limits.downloadDeadlineBytesPerSecond, 1);
  return std::max<std::uint64_t>(static_cast<std::uint64_t>(limits.downloadDeadlineFloorSeconds), scaled);
}

int onTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // libcurl makes this call regularly even when no data arrives, so a cancel or a passed deadline
  // is noticed on a stalled connection too. A result other than 0 aborts the transfer.
  if (t->request->cancel && t->request->cancel->load()) return 1;
  if (t->sink) {
    // Uses the declared length when there is one. Without it the allowance grows with the bytes
    // received and never falls below the floor.
    std::uint64_t bytes = std::max(t->sink->received, t->result->contentLength.value_or(0));
    std::uint64_t allowed = deadlineSeconds(t->request->limits, bytes);
    // The steady clock is not moved by changes to the system time, which could otherwise end a
    // download early or extend it.
    auto elapsed = std::chrono::steady_clock::now() - t->start;
    if (elapsed > std::chrono::seconds(allowed)) {
      t->failure = "The update download did not finish within " + std::to_string(allowed) +
                   " seconds and was stopped; please try again later";
      return 1;
    }
  }
  return 0;
}

std::string userAgent(const UpdateRequest& r) { return "velquor-updater/" + r.currentVersion; }

// One GET. The body of a non-success answer is read but never reported as
// progress.
HttpResult httpGet(const UpdateRequest& r, const std::string& url, const char* accept,
                   PackageSink* sink = nullptr) {
  curlGlobalInit();
  // The sink decides the kind of request: with one, a success body goes to its file; without one,
  // the body is collected in the result.
  const bool download = sink != nullptr;
  HttpResult result;
  Transfer t;
  t.request = &r;
  t.download = download;
  t.result = &result;
  t.sink = sink;
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.transportError = "the HTTP client could not be created";
    return result;
  }
  // libcurl may fail without writing a message here, so the buffer starts empty and its first byte
  // tells whether there is one.
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  // libcurl copies string options, so the temporary user agent below may vanish at once. It does
  // not copy this list, which must therefore stay until the transfer is over.
  headers = curl_slist_append(headers, (std::string("Accept: ") + accept).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent(r).c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, r.limits.maxRedirects);
  // Keeps libcurl from using signals for its timeouts, which would disturb a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, r.limits.connectTimeoutMs);
  if (download) {
    // A download gets no fixed total time, as its size varies. It is stopped when it stays below
    // this speed for the given time, or by the scaled deadline in onTransferInfo.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, r.limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, r.limits.lowSpeedSeconds);
  } else {
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, r.limits.manifestTimeoutMs);
  }
  if (!r.caFile.empty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, r.caFile.c_str());
    // Clears the default certificate folder, so that it is not consulted beside the given file.
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onTransferInfo);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  // libcurl calls the transfer-info callback only while its progress reporting is switched on,
  // which this odd-looking 0 does.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  CURLcode code = curl_easy_perform(curl);
  // The callbacks' own reason comes first, because libcurl then knows only that a callback stopped
  // the transfer. A bare write error counts as a cancellation only while the cancel flag is set.
  if (!t.failure.empty()) {
    result.transportError = t.failure;
  } else if (code == CURLE_OK) {
    result.transportOk = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  } else if (code == CURLE_ABORTED_BY_CALLBACK || (code == CURLE_WRITE_ERROR && r.cancel && r.cancel->load())) {
    result.transportError = "the transfer was cancelled";
  } else {
    std::string detail = errorBuffer[0] ? std::string(errorBuffer) : curl_easy_strerror(code);
    while (!detail.empty() && detail.back() == '\n') detail.pop_back();
    result.transportError = "error sending request for url (" + url + "): " + detail;
  }
  // Freed after the transfer, on success and failure alike. The early return above comes before
  // the list exists.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return result;
}

// ---- Manifest -----------------------------------------------------------

std::string foundDescription(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::object: return "map";
    case Json::value_t::array: return "sequence";
    case Json::value_t::string: return "string " + v.dump();
    default: return "value";
  }
}

// A text member: nullopt when absent (or null for an optional one).
std::optional<std::string> textMember(const Json& o, const char* key, bool required) {
  auto it = o.find(key);
  // A null counts as absent only for an optional member. For a required one it goes on to the type
  // check and is reported as "invalid type: null".
  if (it == o.end() || (!required && it->is_null())) {
    if (required) fail(std::string("missing field `") + key + "`");
    return std::nullopt;
  }
  if (!it->is_string())
    fail(std::string("invalid type: ") + foundDescription(*it) + ", expected a string for `" + key + "`");
  return it->get<std::string>();
}

// Comes in two forms. With a platforms map, the release has no address or signature until
// checkRelease copies them from the matching entry; without one, parseManifest has already set
// both.
struct Manifest {
  Release release;
  Json platforms;  // null when the manifest has none
};

// Reads the manifest's shape; the package of this platform is looked up only
// once the release is known to be newer.
Manifest parseManifest(const std::string& body) {
  Json m;
  // Turns the JSON library's exceptions into UpdateError, the one type the callers catch.
  try {
    m = Json::parse(body);
  } catch (const std::exception& e) {
    fail(e.what());
  }
  if (!m.is_object()) fail("invalid type: " + foundDescription(m) + ", expected the release manifest");
  Manifest manifest;
  Release& rel = manifest.release;
  // The result can be dereferenced directly because a missing required member throws instead of
  // giving nullopt.
  rel.info.version = *textMember(m, "version", true);
  rel.info.body = textMember(m, "notes", false).value_or("");
  if (std::optional<std::string> pub = textMember(m, "pub_date", false)) {
    std::string reason;
    std::optional<std::string> date = formatPubDate(*pub, reason);
    // The date is optional, but one that is present and malformed refuses the whole manifest.
    if (!date) fail("invalid value for `pub_date`: " + reason);
    rel.info.date = *date;
  }
  auto platforms = m.find("platforms");
  if (platforms != m.end() && !platforms->is_null()) {
    if (!platforms->is_object())
      fail("invalid type: " + foundDescription(*platforms) + ", expected a map for `platforms`");
    // Entries of other platforms are checked too, so one malformed entry refuses the manifest.
    // checkRelease relies on this when it reads both members without testing their types.
    for (const auto& [key, entry] : platforms->items()) {
      if (!entry.is_object()) fail("invalid type: " + foundDescription(entry) + ", expected a map for `" + key + "`");
      textMember(entry, "url", true);
      textMember(entry, "signature", true);
    }
    manifest.platforms = *platforms;
  } else {
    // The form without a platforms map: one address and one signature at the top level, used
    // whatever platform is running.
    std::optional<std::string> url = textMember(m, "url", false);
    if (!url) fail("the `url` field was not set on the updater response");
    std::optional<std::string> signature = textMember(m, "signature", false);
    if (!signature) fail("the `signature` field was not set on the updater response");
    rel.url = *url;
    rel.signature = *signature;
  }
  return manifest;
}

void validateSettings(const UpdaterSettings& s) {
  if (s.endpoints.empty()) fail("Updater does not have any endpoints set.");
  for (const std::string& e : s.endpoints)
    if (!equalsIgnoringCase(std::string_view(e).substr(0, 8), "https://"))
      fail("The configured updater endpoint must use a secure protocol like `https`.");
}

// ---- Minisign -----------------------------------------------------------

constexpr const char* kInvalidEncoding = "Invalid encoding in minisign data";

// "a\r\nb\n" gives "a" and "b", with no empty line after the last line end. The results point into
// the text, which must outlive them.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(pos, end - pos);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    out.push_back(l);
    pos = end + 1;
  }
  return out;
}

// The base64 payload of one line of a minisign file, of exactly `size` bytes.
std::optional<std::vector<std::uint8_t>> decodeLine(std::string_view line, std::size_t size) {
  std::string error;
  std::optional<std::vector<std::uint8_t>> bytes = base64Decode(trimmed(line), error);
  // The exact length is what allows the caller to read fixed offsets without further checks.
  if (!bytes || bytes->size() != size) return std::nullopt;
  return bytes;
}

// Base64 text of a minisign file, decoded and checked to be UTF-8.
std::string decodeFile(std::string_view base64, bool isSignature) {
  std::string error;
  // This is the outer layer: the complete text of the minisign file is itself base64, and its
  // second line holds base64 again.
  std::optional<std::vector<std::uint8_t>> bytes = base64Decode(base64, error);
  if (!bytes) fail(error);
  std::string text(bytes->begin(), bytes->end());
  if (!isValidUtf8(text)) {
    if (isSignature)
      fail("The signature " + std::string(base64) +
           " could not be decoded, please check if it is a valid base64 string. The signature must be "
           "the contents of the package's signature file, as a string.");
    fail("The public key could not be decoded as UTF-8 text");
  }
  return text;
}

// The check for both signature kinds: the pre-hashed one verifies the
// package's BLAKE2b-512 digest (taken as it arrived), the legacy one needs
// the whole package.
using Digest = std::array<unsigned char, crypto_generichash_BYTES_MAX>;

// Returns an empty text when the signature holds, otherwise the reason. The package comes through
// two callbacks, of which only the one that the signature kind needs is called.
std::string verifyMinisignWith(std::string_view pubkeyBase64, std::string_view signatureBase64,
                               const std::function<Digest()>& digest,
                               const std::function<std::optional<std::string_view>()>& whole) {
  try {
    if (sodium_init() < 0) return "the signature library could not be initialised";
    std::string keyText = decodeFile(pubkeyBase64, false);
    std::vector<std::string_view> keyLines = lines(keyText);
    // The first line of a key file is a free comment and is not looked at.
    if (keyLines.size() < 2) return kInvalidEncoding;
    // 42 bytes: a 2-byte algorithm mark, an 8-byte key id and the 32-byte Ed25519 key.
    std::optional<std::vector<std::uint8_t>> key = decodeLine(keyLines[1], 2 + 8 + 32);
    if (!key) return kInvalidEncoding;
    if ((*key)[0] != 'E' || (*key)[1] != 'd') return "Unexpected signature algorithm";

    std::string sigText = decodeFile(signatureBase64, true);
    std::vector<std::string_view> sigLines = lines(sigText);
    // Four lines: a free comment, the signature, the trusted comment and the global signature over
    // the last two.
    if (sigLines.size() < 4) return kInvalidEncoding;
    // 74 bytes: the algorithm mark, the id of the signing key and the 64-byte signature.
    std::optional<std::vector<std::uint8_t>> sig = decodeLine(sigLines[1], 2 + 8 + 64);
    if (!sig) return kInvalidEncoding;
    constexpr std::string_view trustedPrefix = "trusted comment: ";
    if (sigLines[2].substr(0, trustedPrefix.size()) != trustedPrefix) return kInvalidEncoding;
    std::string_view trusted = sigLines[2].substr(trustedPrefix.size());
    std::optional<std::vector<std::uint8_t>> global = decodeLine(sigLines[3], 64);
    if (!global) return kInvalidEncoding;

    // The two kinds differ only in the case of the second letter: "Ed" signs the package itself,
    // "ED" its digest.
    bool prehashed;
    if ((*sig)[0] == 'E' && (*sig)[1] == 'd')
      prehashed = false;
    else if ((*sig)[0] == 'E' && (*sig)[1] == 'D')
      prehashed = true;
    else
      return "This signature algorithm is not supported by this implementation";
    // The id is no proof of anything; comparing it gives a clearer message than a failed
    // verification would when the keys do not match.
    if (std::memcmp(sig->data() + 2, key->data() + 2, 8) != 0)
      return "The signature was created with a different key than the one provided";

    // Both payloads start with 2 + 8 bytes of mark and key id.
    const unsigned char* pk = key->data() + 10;
    const unsigned char* signature = sig->data() + 10;
    int ok;
    if (prehashed) {
      Digest hash = digest();
      ok = crypto_sign_verify_detached(signature, hash.data(), hash.size(), pk);
    } else {
      std::optional<std::string_view> data = whole();
      // Missing data is kept apart from an empty package, which arrives as an empty view and goes
      // on to the verification.
      if (!data) return "The downloaded package could not be read for its signature check";
      ok = crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(data->data()),
                                       data->size(), pk);
    }
    if (ok != 0) return "The signature verification failed";
    // The global signature covers the signature and the trusted comment, so
    // the comment cannot be changed either.
    std::string signedComment(reinterpret_cast<const char*>(signature), 64);
    // The signed bytes are the 64 raw signature bytes followed directly by the comment without its
    // "trusted comment: " prefix.
    signedComment.append(trusted);
    if (crypto_sign_verify_detached(global->data(),
                                    reinterpret_cast<const unsigned char*>(signedComment.data()),
                                    signedComment.size(), pk) != 0)
      return "The signature verification failed";
    return {};
  } catch (const UpdateError& e) {
    // Caught here so that decoding errors reach the caller as the same kind of text as the other
    // refusals.
    return e.message;
  }
}

}  // namespace

std::string verifyMinisign(std::string_view data, std::string_view pubkeyBase64,
                           std::string_view signatureBase64) {
  // Both callbacks run before this call returns, so they may refer to the arguments.
  return verifyMinisignWith(
      pubkeyBase64, signatureBase64,
      [&] {
        Digest hash;
        crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()),
                           data.size(), nullptr, 0);
        return hash;
      },
      [&] { return std::optional<std::string_view>(data); });
}

// ---- Versions and dates --------------------------------------------------

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool parseNumber(std::string_view s, std::uint64_t& out) {
  // "0" passes, "01" and an empty text do not.
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    if (!isDigit(c)) return false;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value cannot wrap. At 1844674407370955161 a further digit 5
    // gives exactly the largest 64-bit number and passes, while 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

bool identifierChars(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isDigit(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-') return false;
  return true;
}

bool allDigits(std::string_view s) {
  for (char c : s)
    if (!isDigit(c)) return false;
  // An empty text has no offending character but is still no number.
  return !s.empty();
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (true) {
    std::size_t end = s.find(sep, pos);
    // Empty parts are kept: "a..b" gives "a", "" and "b", and an empty text gives one empty part.
    // This lets parseSemVer refuse "1..3" and "1.2.3-".
    out.push_back(s.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return out;
}

}  // namespace

std::optional<SemVer> parseSemVer(std::string_view text, std::string& error) {
  std::string_view core = text;
  std::string_view pre, build;
  bool hasPre = false, hasBuild = false;
  // The build part is cut off first because it may contain hyphens. "1.2.3-rc.1+b-5" gives the
  // build "b-5", then the pre-release "rc.1" and the core "1.2.3"; cutting at the hyphen first
  // would split "1.2.3+b-5" wrongly.
  if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    hasBuild = true;
  }
  if (std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    hasPre = true;
  }
  std::vector<std::string_view> parts = split(core, '.');
  SemVer v;
  if (parts.size() != 3 || !parseNumber(parts[0], v.major) || !parseNumber(parts[1], v.minor) ||
      !parseNumber(parts[2], v.patch)) {
    error = "unexpected version text \"" + std::string(text) +
            "\": expected MAJOR.MINOR.PATCH with numbers without leading zeros";
    return std::nullopt;
  }
  if (hasPre) {
    for (std::string_view id : split(pre, '.')) {
      std::uint64_t n;
      // An identifier made of digits only must also be a valid number, so "01" is refused and "0a"
      // is not. Only the outcome of the parse matters; the text is what gets stored.
      if (!identifierChars(id) || (allDigits(id) && !parseNumber(id, n))) {
        error = "invalid pre-release identifier in \"" + std::string(text) + "\"";
        return std::nullopt;
      }
      v.pre.emplace_back(id);
    }
  }
  // Checked but not stored, since build metadata has no part in the order of versions.
  if (hasBuild)
    for (std::string_view id : split(build, '.'))
      if (!identifierChars(id)) {
        error = "invalid build metadata in \"" + std::string(text) + "\"";
        return std::nullopt;
      }
  return v;
}

// Returns -1, 0 or 1 as a is lower than, equal to or higher than b. It expects versions from
// parseSemVer, whose numeric identifiers have no leading zeros.
int compareSemVer(const SemVer& a, const SemVer& b) {
  auto cmp = [](std::uint64_t x, std::uint64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A pre-release is lower than its release.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : a.pre.empty() ? 1 : -1;
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const std::string &x = a.pre[i], &y = b.pre[i];
    bool nx = allDigits(x), ny = allDigits(y);
    if (nx && ny) {
      // Without leading zeros the longer number is the larger one, so no conversion is needed: in
      // "rc.2" against "rc.10" the "2" is shorter and therefore lower. Plain text order would put
      // "10" first.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (int c = x.compare(y)) return c < 0 ? -1 : 1;
    } else if (nx != ny) {
      return nx ? -1 : 1;  // numeric identifiers are lower
    } else if (int c = x.compare(y)) {
      return c < 0 ? -1 : 1;
    }
  }
  // When all shared identifiers are equal the longer list is higher, so "1.0.0-rc" comes before
  // "1.0.0-rc.1".
  return cmp(a.pre.size(), b.pre.size());
}

std::optional<std::string> formatPubDate(std::string_view s, std::string& error) {
  // The position shared by the helpers below. Each helper that reads moves it only on success, and
  // each sets the error on failure, so a chain joined with || stops at the first fault with its
  // message in place.
  std::size_t i = 0;
  auto digits = [&](std::size_t n, int& out, const char* what) {
    // Tested before any character is read, so a text that ends early is reported as a component
    // that cannot be parsed.
    if (i + n > s.size()) {
      error = std::string("the '") + what + "' component could not be parsed";
      return false;
    }
    int v = 0;
    for (std::size_t k = 0; k < n; ++k) {
      char c = s[i + k];
      if (!isDigit(c)) {
        error = std::string("the '") + what + "' component could not be parsed";
        return false;
      }
      v = v * 10 + (c - '0');
    }
    i += n;
    out = v;
    return true;
  };
  auto literal = [&](std::string_view options, const char* what) {
    if (i < s.size() && options.find(s[i]) != std::string_view::npos) {
      ++i;
      return true;
    }
    error = std::string("a '") + what + "' separator was expected";
    return false;
  };
  auto range = [&](int v, int lo, int hi, const char* what) {
    if (v >= lo && v <= hi) return true;
    error = std::string("the '") + what + "' component is out of range";
    return false;
  };
  int year, month, day, hour, minute, second;
  if (!digits(4, year, "year") || !literal("-", "-") || !digits(2, month, "month") ||
      !range(month, 1, 12, "month") || !literal("-", "-") || !digits(2, day, "day"))
    return std::nullopt;
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // By this rule 2000 is a leap year and 1900 is not. The table holds 29 for February, and the
  // next line lowers it to 28 in other years.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month has passed its range check by now, so the table index lies between 0 and 11.
  int monthDays = month == 2 && !leap ? 28 : kDays[month - 1];
  if (!range(day, 1, monthDays, "day")) return std::nullopt;
  if (!literal("Tt", "T") || !digits(2, hour, "hour") || !range(hour, 0, 23, "hour") ||
      !literal(":", ":") || !digits(2, minute, "minute") || !range(minute, 0, 59, "minute") ||
      !literal(":", ":") || !digits(2, second, "second") || !range(second, 0, 59, "second"))
    return std::nullopt;
  std::string fraction;
  if (i < s.size() && s[i] == '.') {
    ++i;
    std::size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == start) {
      error = "the 'subsecond' component could not be parsed";
      return std::nullopt;
    }
    // Digits after the ninth are read but cut off, without rounding.
    fraction = std::string(s.substr(start, std::min<std::size_t>(i - start, 9)));
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  // ".250" has become "25" by now, while ".000" and a missing fraction both end as "0".
  if (fraction.empty()) fraction = "0";
  char sign = '+';
  int offH = 0, offM = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    sign = s[i++];
    if (!digits(2, offH, "offset hour") || !range(offH, 0, 23, "offset hour") || !literal(":", ":") ||
        !digits(2, offM, "offset minute") || !range(offM, 0, 59, "offset minute"))
      return std::nullopt;
    // A zero offset is written with a plus sign, also when the text said "-00:00".
    if (offH == 0 && offM == 0) sign = '+';
  } else {
    // An offset or "Z" is required; a time without one is refused rather than taken as local or
    // UTC.
    error = "the 'offset hour' component could not be parsed";
    return std::nullopt;
  }
  if (i != s.size()) {
    error = "unexpected trailing characters";
    return std::nullopt;
  }
  // Valid for 0 to 99 only, which the range checks above ensure for each value passed in.
  auto two = [](int v) { return std::string(1, char('0' + v / 10)) + char('0' + v % 10); };
  std::string out = std::to_string(year);
  while (out.size() < 4) out.insert(out.begin(), '0');
  // The hour is not padded, unlike the other parts: a time of "07:03:09.250+02:00" is written
  // "7:03:09.25 +02:00:00".
  out += "-" + two(month) + "-" + two(day) + " " + std::to_string(hour) + ":" + two(minute) + ":" +
         two(second) + "." + fraction + " " + sign + two(offH) + ":" + two(offM) + ":00";
  return out;
}

// ---- Check, download, install ------------------------------------------

std::string updatePlatformKey() {
#if defined(__x86_64__)
  // Fixed by the architecture the program was compiled for, not by the machine it runs on.
  // checkRelease needs an entry with exactly this key in the platforms map.
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#elif defined(__riscv) && __riscv_xlen == 64
  return "linux-riscv64";
#else
  return "linux-unknown";
#endif
}

namespace {

void record(const UpdateRequest& r, LogLevel level, std::string message) {
  // The request's own log function takes the record when there is one; otherwise it goes to the
  // process-wide logger.
  if (r.log)
    r.log(level, std::move(message));
  else
    logRecord(level, message);
}

}  // namespace

// Gives nullopt when there is no newer version and throws UpdateError when that cannot be
// determined, so callers must handle both.
std::optional<Release> checkRelease(const UpdateRequest& r) {
  // Settings and the current version are checked before any request, so a bad configuration fails
  // without network traffic.
  validateSettings(r.settings);
  std::string error;
  std::optional<SemVer> current = parseSemVer(r.currentVersion, error);
  if (!current) fail(error);
  std::optional<std::string> body;
  std::optional<std::string> lastTransportError;
  // Endpoints are tried in order. A transport error or an unsuccessful status moves on to the next
  // one, while a 204 or any other 2xx answer ends the search.
  for (const std::string& endpoint : r.settings.endpoints) {
    HttpResult res = httpGet(r, endpoint, "application/json");
    if (!res.transportOk) {
      record(r, LogLevel::Error, "update endpoint " + endpoint + ": " + res.transportError);
      lastTransportError = res.transportError;
      continue;
    }
    if (res.status == 204) {
      record(r, LogLevel::Debug, "update endpoint " + endpoint + " answered 204: no update");
      return std::nullopt;
    }
    if (res.status >= 200 && res.status <= 299) {
      body = std::move(res.body);
      break;
    }
    record(r, LogLevel::Error, "update endpoint did not respond with a successful status code (" +
                                   std::to_string(res.status) + " from " + endpoint + ")");
  }
  // Only a transport error is kept for this message; bad statuses are just logged. If one endpoint
  // cannot be reached and the next answers 500, the text describes the first.
  if (!body) fail(lastTransportError.value_or("Could not fetch a valid release JSON from the remote"));
  Manifest manifest = parseManifest(*body);
  Release& rel = manifest.release;
  std::optional<SemVer> offered = parseSemVer(rel.info.version, error);
  if (!offered) fail(error);
  // An equal or older version is no update, so a server cannot offer a downgrade. Build metadata
  // is ignored: "1.5.8+b" offered to "1.5.8" is equal.
  if (compareSemVer(*offered, *current) <= 0) return std::nullopt;
  if (manifest.platforms.is_object()) {
    std::string key = updatePlatformKey();
    auto entry = manifest.platforms.find(key);
    if (entry == manifest.platforms.end())
      fail("None of the fallback platforms `[\"" + key + "\"]` were found in the response `platforms` object");
    rel.url = (*entry)["url"].get<std::string>();
    rel.signature = (*entry)["signature"].get<std::string>();
  }
  return rel;
}

Json updateInfoJson(const UpdateInfo& info) {
  Json j = Json::object();
  j["version"] = info.version;
  j["body"] = info.body;
  // The member is present as null when there is no date, so a reader finds the same three members
  // either way.
  j["date"] = info.date ? Json(*info.date) : Json(nullptr);
  return j;
}

std::string serializeUpdateInfo(const UpdateInfo& info) {
  // Replaces invalid UTF-8 in the server's texts, on which dump would throw by default.
  return updateInfoJson(info).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Reply checkForUpdateCommand(const UpdateRequest& r) {
  try {
    std::optional<Release> rel = checkRelease(r);
    // A successful reply holding null tells the caller that no update is available, in contrast to
    // a failed check.
    if (!rel) return Reply::of(nullptr);
    return Reply::of(updateInfoJson(rel->info));
  } catch (const UpdateError& e) {
    return Reply::fail(e.message);
  }
}

// Accepts an ELF file only when its word size, byte order and machine match this program's, so
// that a package for another platform does not replace the executable.
bool isCompatibleExecutable(std::string_view data) {
  if (data.size() < EI_NIDENT || std::memcmp(data.data(), ELFMAG, SELFMAG) != 0) return false;
  const auto* ident = reinterpret_cast<const unsigned char*>(data.data());
  constexpr unsigned char wantClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  constexpr unsigned char wantData =
      __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
  if (ident[EI_CLASS] != wantClass || ident[EI_DATA] != wantData) return false;
#if defined(__x86_64__)
  constexpr std::uint16_t wantMachine = EM_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint16_t wantMachine = EM_AARCH64;
#elif defined(__i386__)
  constexpr std::uint16_t wantMachine = EM_386;
#elif defined(__arm__)
  constexpr std::uint16_t wantMachine = EM_ARM;
#elif defined(__riscv)
  constexpr std::uint16_t wantMachine = EM_RISCV;
#else
  return false;
#endif
  // e_type and e_machine sit at the same place in both classes.
  std::size_t headerSize = wantClass == ELFCLASS64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
  // The whole header must be there, 64 bytes for the 64-bit class. The two fields read below lie
  // inside it.
  if (data.size() < headerSize) return false;
  std::uint16_t type, machine;
  // Copied out because the view need not be aligned for 16-bit reads. The byte order was matched
  // above, so no swapping is needed.
  std::memcpy(&type, data.data() + 16, 2);
  std::memcpy(&machine, data.data() + 18, 2);
  // Position-independent executables carry the type ET_DYN, the same as shared libraries, so both
  // types are accepted.
  return (type == ET_EXEC || type == ET_DYN) && machine == wantMachine;
}

namespace {

fs::path targetExecutable(const UpdateRequest& r) {
  // A path set in the request wins over the running program's own link.
  if (!r.executable.empty()) return r.executable;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) fail(osErrorText(ec));
  return self;
}

std::string downloadStatusText(long status) {
  return "`Download request failed with status: " + std::to_string(status) + " " +
         std::string(httpReasonPhrase(status)) + "`";
}

}  // namespace

namespace {

// For "velquor" this gives ".velquor.update-". stageInto names its files with it and
// removeStaleUpdateFiles finds them by it, so both must keep using this one function.
std::string stagePrefix(const fs::path& executable) {
  std::string prefix(1, '.');
  prefix += executable.filename().string();
  prefix += ".update-";
  return prefix;
}

void syncFolder(const fs::path& folder) {
  // A bare file name has an empty parent path, which stands for the current folder. A folder that
  // cannot be opened is skipped without an error.
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
}

// The legacy signature covers the whole package: it is mapped from its file,
// whose pages the system can drop again, rather than read into memory.
struct MappedFile {
  // mmap reports failure with MAP_FAILED and not with null, so that value also marks a mapping
  // that was never made.
  void* data = MAP_FAILED;
  std::size_t size = 0;
  ~MappedFile() {
    if (data != MAP_FAILED) ::munmap(data, size);
  }
};

}  // namespace

// Removes a package that was staged but not installed. After installStaged has succeeded both
// fields are cleared and nothing happens here.
StagedUpdate::~StagedUpdate() { discardStaged(*this); }

void discardStaged(StagedUpdate& s) {
  if (s.fd >= 0) ::close(s.fd);
  // Resetting both fields makes a second call do nothing, which matters because stageUpdate may
  // discard before the destructor does. A stale number could by then belong to another open file.
  s.fd = -1;
  if (!s.file.empty()) ::unlink(s.file.c_str());
  s.file.clear();
}

namespace {

Reply stageInto(const UpdateRequest& r, StagedUpdate& staged) {
  try {
    // The release is looked up again here, so the package that is fetched matches what the server
    // offers now.
    std::optional<Release> rel = checkRelease(r);
    if (!rel) return Reply::fail("No update available");
    fs::path exe = targetExecutable(r);
    struct stat st {};
    if (::stat(exe.c_str(), &st) != 0) return Reply::fail(osErrorText(errno));
    // Placed beside the executable so that the later rename stays within one file system, where it
    // replaces the file in a single step. mkostemp fills in the six X characters.
    std::string tmpl = (exe.parent_path() / stagePrefix(exe)).string() + "XXXXXX";
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return Reply::fail(osErrorText(errno));
    // A package staged earlier is dropped only once the new file exists. From here on the new file
    // belongs to staged, so stageUpdate can remove it after any later failure.
    discardStaged(staged);
    staged.fd = fd;
    staged.file = tmpl;
    staged.executable = exe;
    ::flock(fd, LOCK_EX);
    // mkostemp creates the file for its owner only; it takes over the permission bits of the
    // executable it is to replace.
    if (::fchmod(fd, st.st_mode & 07777) != 0) return Reply::fail(osErrorText(errno));
    if (sodium_init() < 0) return Reply::fail("the signature library could not be initialised");

    PackageSink sink;
    sink.fd = fd;
    sink.ops = &r.fileOps;
    // Has to come before the transfer, since onBody updates this state with the first chunk.
    crypto_generichash_init(&sink.hash, nullptr, 0, crypto_generichash_BYTES_MAX);
    HttpResult res = httpGet(r, rel->url, "application/octet-stream", &sink);
    if (!res.transportOk) return Reply::fail(res.transportError);
    // The body of such an answer was not written to the file, so it is the status that explains
    // the failure.
    if (res.status < 200 || res.status > 299) return Reply::fail(downloadStatusText(res.status));

    Digest digest;
    crypto_generichash_final(&sink.hash, digest.data(), digest.size());
    // Declared outside the callback so that the mapping lasts until the verification has finished;
    // its destructor releases it on every way out.
    MappedFile mapped;
    std::string e = verifyMinisignWith(
        r.settings.pubkey, rel->signature, [&] { return digest; },
        [&]() -> std::optional<std::string_view> {
          // mmap refuses a length of zero, so an empty package is passed on as an empty view.
          if (sink.received == 0) return std::string_view();
          mapped.size = static_cast<std::size_t>(sink.received);
          mapped.data = ::mmap(nullptr, mapped.size, PROT_READ, MAP_PRIVATE, fd, 0);
          if (mapped.data == MAP_FAILED) return std::nullopt;
          return std::string_view(static_cast<const char*>(mapped.data), mapped.size);
        });
    if (!e.empty()) return Reply::fail(e);
    char header[sizeof(Elf64_Ehdr)];
    // A file shorter than the header gives fewer bytes, which the check below refuses by their
    // size. pread leaves the file position alone.
    ssize_t got = ::pread(fd, header, sizeof header, 0);
    if (got < 0) return Reply::fail(osErrorText(errno));
    if (!isCompatibleExecutable(std::string_view(header, static_cast<std::size_t>(got))))
      return Reply::fail("invalid updater binary format");
    // The contents must be on disk before the rename, otherwise a crash could leave the
    // executable's name on an incomplete file.
    if (::fsync(fd) != 0) return Reply::fail(osErrorText(errno));
    return Reply::of(nullptr);
  } catch (const UpdateError& e) {
    return Reply::fail(e.message);
  }
}

}  // namespace

// On success the verified file stays open and on disk in staged, ready for installStaged.
Reply stageUpdate(const UpdateRequest& r, StagedUpdate& staged) {
  Reply result = stageInto(r, staged);
  // A partly downloaded or refused package leaves nothing behind.
  if (!result.ok) discardStaged(staged);
  return result;
}

std::string installStaged(StagedUpdate& s, const InstallFileOps& ops) {
  auto doRename = ops.rename ? ops.rename : &::rename;
  // Also the answer to a second call, since a successful install clears both fields.
  if (s.fd < 0 || s.file.empty()) return "no verified update is waiting to be installed";
  // The running process keeps the old file, which the system holds until it is no longer in use,
  // so replacing the name does not disturb it.
  if (doRename(s.file.c_str(), s.executable.c_str()) != 0) {
    std::string e = osErrorText(errno);
    // A failed rename gives up the package; another attempt has to stage it again.
    discardStaged(s);
    return e;
  }
  s.file.clear();  // it is the executable now
  ::close(s.fd);
  s.fd = -1;
  // The new name is made durable with the folder; the replacement has taken
  // place whether or not the folder can be synced.
  syncFolder(s.executable.parent_path());
  return {};
}

void removeStaleUpdateFiles(const fs::path& executable) {
  const std::string prefix = stagePrefix(executable);
  fs::path folder = executable.parent_path();
  std::error_code ec;
  // A folder that cannot be read just ends the clean-up, since the caller is told of no error.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // O_NOFOLLOW refuses symbolic links, and O_NONBLOCK keeps the open from waiting on a pipe that
    // happens to have a matching name.
    int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // The system drops a lock when its process ends, so a file left by a crash can be locked here
    // and is removed. LOCK_NB skips a file in use instead of waiting for its download.
    struct stat st {};
    // A download in progress holds its file's lock.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(it->path().c_str());
    ::close(fd);
  }
}

Reply downloadAndInstall(const UpdateRequest& r) {
  // Its destructor removes the package on any return that comes before a successful install.
  StagedUpdate staged;
  Reply got = stageUpdate(r, staged);
  if (!got.ok) return got;
  if (std::string e = installStaged(staged, r.fileOps); !e.empty()) return Reply::fail(e);
  return Reply::of(nullptr);
}

std::string restartApplication(const fs::path& executable, const std::vector<std::string>& arguments,
                               const std::function<void()>& cleanup) {
  // Returns only when the restart failed, as a successful execv replaces the process. The clean-up
  // has already run by then.
  if (cleanup) cleanup();
  // The old process's descriptors (the web processes' sockets among them)
  // must not live on in the new one.
  if (DIR* d = ::opendir("/proc/self/fd")) {
    int own = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
      int fd = std::atoi(e->d_name);
      // Keeps standard input, output and error for the new process. The entries "." and ".."
      // become 0 in atoi and are skipped by the same test.
      if (fd > 2 && fd != own) {
        int flags = ::fcntl(fd, F_GETFD);
        // Marked to close on exec rather than closed now, so they still work here if execv fails.
        if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
      }
    }
    ::closedir(d);
  }
  std::vector<char*> argv;
  // execv wants pointers to writable text. The copy must not change once argv has been filled, or
  // the pointers would dangle.
  std::vector<std::string> copy = arguments;
  // A program expects its own name as the first argument, so one is supplied when the list is
  // empty.
  if (copy.empty()) copy.push_back(executable.string());
  for (std::string& a : copy) argv.push_back(a.data());
  // execv finds the end of the list by this null pointer.
  argv.push_back(nullptr);
  ::execv(executable.c_str(), argv.data());
  return osErrorText(errno);
}

fs::path executablePath(const UpdateRequest& r) {
  try {
    return targetExecutable(r);
  } catch (const UpdateError&) {
    // An empty path stands for an executable that could not be found; installUpdateCommand tests
    // for it.
    return {};
  }
}

Reply installUpdateCommand(const UpdateRequest& r, const std::function<void()>& cleanup) {
  // Resolved once: once replaced, the running executable's link names the old file.
  UpdateRequest req = r;
  // Download, install and restart then all use the same path.
  req.executable = executablePath(r);
  if (req.executable.empty()) return Reply::fail("the running executable cannot be found");
  Reply installed = downloadAndInstall(req);
  if (!installed.ok) return installed;
  // Reached only when the restart did not happen, hence a failure. The new version is already in
  // place by then and runs at the next start.
  return Reply::fail(restartApplication(req.executable, req.arguments, cleanup));
}

// The phrase is looked up from the number, since HTTP/2 answers carry none. It serves the text for
// a failed download.
std::string_view httpReasonPhrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "<unknown status code>";
  }
}

}  // namespace velquor::shell
