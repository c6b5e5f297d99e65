/*
 * Turns a request into a complete answer held in memory, for a file of a folder or one the caller
 * supplies. Handle picks between a missing folder, the redirect, a file and not found; Resolve
 * maps the path to a real file, then Serve chooses plain or compressed bytes and fills a
 * StaticFile for ServeStaticFile. Serves has to accept a request before Handle gets it, because
 * Handle cuts the prefix off by length alone. File contents are read anew for each answer, so the
 * folder's options are the only state requests share.
 */
#include "server/api/StaticFiles.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "server/api/ErrorResponse.h"

namespace chroma::server {

namespace fs = std::filesystem;

namespace {

// A row's extension has its dot and is in lower case, because ContentTypeOf lowers the file's
// extension before it compares.
struct TypeRow {
  std::string_view extension;
  std::string_view contentType;
};

// The types of the files a web page is made of. A WebAssembly module must
// come as application/wasm, or the browser refuses to compile it while it
// streams in.
constexpr std::array<TypeRow, 16> kTypes = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".wasm", "application/wasm"},
    {".data", "application/octet-stream"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".woff2", "font/woff2"},
    {".ogg", "audio/ogg"},
    {".wav", "audio/wav"},
    {".txt", "text/plain; charset=utf-8"},
}};

// Gives 0 to 15, or -1 for any other character, so callers also use it as the test for a hex
// digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// If-None-Match holds "*" or a list of entity tags; it is compared weakly
// (a W/ prefix does not matter).
bool EtagMatches(std::string_view header, std::string_view etag) {
  // A file without a tag matches nothing, not even "*".
  if (etag.empty()) return false;
  auto bare = [](std::string_view t) {
    t = Trim(t);
    if (t.substr(0, 2) == "W/") t.remove_prefix(2);
    return t;
  };
  size_t from = 0;
  while (from <= header.size()) {
    size_t comma = header.find(',', from);
    std::string_view one = header.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
    if (Trim(one) == "*" || (!bare(one).empty() && bare(one) == bare(etag))) return true;
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return false;
}

// If-None-Match decides alone when present: a tag that differs means the file is sent, even if the
// date would match.
bool NotModified(const ApiRequest& r, const StaticFile& f) {
  if (!r.ifNoneMatch.empty()) return EtagMatches(r.ifNoneMatch, f.etag);
  if (r.ifModifiedSince.empty() || f.lastModified < 0) return false;
  auto since = ParseHttpDate(r.ifModifiedSince);
  return since && f.lastModified <= *since;
}

ApiResponse Text(int status, std::string body) {
  ApiResponse out{status, std::move(body)};
  out.contentType = "text/plain; charset=utf-8";
  return out;
}

// A name with a segment of eight or more hex digits between dots or after a
// dash: "chroma.3f9a2c1e.wasm", "font-0a1b2c3d4e.ttf".
bool HasContentHash(std::string_view name) {
  size_t run = 0;
  bool started = false;
  for (char c : name) {
    if (c == '.' || c == '-') {
      // For "chroma.3f9a2c1e.wasm" the first dot starts a segment, eight hex digits raise run to 8
      // and the second dot accepts it. A segment that ends at a dash or at the end of the name
      // does not count.
      if (started && run >= 8 && c == '.') return true;
      started = true;
      run = 0;
    } else if (started && HexDigit(c) >= 0) {
      ++run;
    } else {
      // One other character spoils the segment, and counting waits for the next dot or dash:
      // "app.min.js" gives false.
      started = false;
      run = 0;
    }
  }
  return false;
}

// A file's validators, from its size and time of writing: a rebuilt file
// gets a new tag without its bytes being read.
struct Validators {
  std::string etag;
  int64_t lastModified = 0;
  // Kept at the clock's own precision, so Serve can compare a compressed copy's age with its
  // original's.
  fs::file_time_type written;
};

std::optional<Validators> ValidatorsOf(const fs::path& file) {
  std::error_code ec;
  Validators out;
  const auto size = fs::file_size(file, ec);
  if (ec) return std::nullopt;
  out.written = fs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  auto sys = std::chrono::file_clock::to_sys(out.written);
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
  std::ostringstream etag;
  // std::hex stays set for both numbers: 4096 bytes written 255 ns after the epoch give "1000-ff".
  // The quotes belong to the tag.
  etag << '"' << std::hex << size << '-' << ns << '"';
  out.etag = etag.str();
  // Whole seconds, as in an HTTP date; a finer time would look newer than the same date sent back
  // by the client.
  out.lastModified = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
  return out;
}

std::optional<std::string> ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return out;
}

}  // namespace

bool AcceptsEncoding(std::string_view header, std::string_view coding) {
  size_t from = 0;
  while (from <= header.size()) {
    size_t comma = header.find(',', from);
    std::string_view item = header.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
    size_t semi = item.find(';');
    std::string name(Trim(item.substr(0, semi)));
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool refused = false;
    if (semi != std::string_view::npos) {
      std::string_view param = Trim(item.substr(semi + 1));
      if (param.substr(0, 2) == "q=" || param.substr(0, 2) == "Q=") {
        std::string_view q = param.substr(2);
        // Zero in any spelling refuses: "0" and "0.000" hold nothing but zeros and dots, while
        // "0.5" stops at the 5.
        refused = !q.empty() && q.find_first_not_of("0.") == std::string_view::npos;
      }
    }
    if ((name == coding || name == "*") && !refused) return true;
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return false;
}

std::string_view ContentTypeOf(std::string_view fileName) {
  auto dot = fileName.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(fileName.substr(dot));
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& row : kTypes)
      if (row.extension == ext) return row.contentType;
  }
  return "application/octet-stream";
}

std::string PercentDecode(std::string_view s, bool query) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text: "%41" gives 'A' (4 * 16 + 1 = 65), while a final "%4"
    // is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      // Skips the two digits. Decoded characters are not looked at again, so "%2541" becomes "%41"
      // and not "A".
      i += 2;
    } else if (query && s[i] == '+') {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string HttpDate(int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

std::optional<int64_t> ParseHttpDate(std::string_view text) {
  std::string s(Trim(text));
  std::tm tm{};
  // strptime needs the terminating NUL that a string_view may lack, hence the copy in s.
  const char* end = strptime(s.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  // Text left over after "GMT" makes the whole date invalid.
  if (!end || *end != '\0') return std::nullopt;
  // timegm reads the fields as UTC; mktime would shift them by the local time zone.
  return static_cast<int64_t>(timegm(&tm));
}

ApiResponse ServeStaticFile(const ApiRequest& r, const StaticFile& f) {
  if (r.method != "GET" && r.method != "HEAD") {
    ApiResponse out = ErrorResponse({ErrorCode::MethodNotAllowed, "use GET"});
    out.headers.emplace_back("Allow", "GET, HEAD");
    return out;
  }
  ApiResponse out;
  out.contentType = std::string(f.contentType);
  if (!f.contentEncoding.empty()) out.headers.emplace_back("Content-Encoding", f.contentEncoding);
  if (!f.cacheControl.empty()) out.headers.emplace_back("Cache-Control", f.cacheControl);
  if (!f.etag.empty()) out.headers.emplace_back("ETag", f.etag);
  if (f.lastModified >= 0) out.headers.emplace_back("Last-Modified", HttpDate(f.lastModified));
  // Checked after the headers are set, so a 304 carries the same validators and cache rule as the
  // full answer.
  if (NotModified(r, f)) {
    out.status = 304;
    return out;
  }
  // HEAD gets the body too: the HTTP front sends its length and drops it.
  out.body = std::string(f.body);
  return out;
}

StaticFolder::StaticFolder(Options options) : options_(std::move(options)) {}

bool StaticFolder::Serves(const ApiRequest& r) const {
  std::string_view path = std::string_view(r.target).substr(0, r.target.find('?'));
  const std::string& p = options_.prefix;
  // The character after the prefix must be a slash: with "/play", "/play/a.js" is served and
  // "/playground" is not.
  return path.substr(0, p.size()) == p && (path.size() == p.size() || path[p.size()] == '/');
}

std::string StaticFolder::CacheControlOf(std::string_view name) {
  // A page stays "no-cache" even with a hash in its name, since it is what leads the browser to
  // newly named files.
  if (ContentTypeOf(name).substr(0, 9) != "text/html" && HasContentHash(name))
    return "public, max-age=31536000, immutable";
  return "no-cache";
}

std::optional<fs::path> StaticFolder::Resolve(std::string_view relative) const {
  // Decoded before the split, so that "%2F" separates segments and "%2e%2e" is seen as ".." by the
  // check below.
  std::string decoded = PercentDecode(relative, false);
  if (decoded.empty() || decoded.back() == '/') decoded += "index.html";
  if (decoded.find('\0') != std::string::npos || decoded.find('\\') != std::string::npos) return std::nullopt;
  std::error_code ec;
  const fs::path root = fs::canonical(options_.folder, ec);
  if (ec) return std::nullopt;
  fs::path wanted = root;
  size_t from = 0;
  for (;;) {
    size_t slash = decoded.find('/', from);
    std::string_view segment = std::string_view(decoded).substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    // The leading dot covers ".", ".." and hidden names in one test.
    if (segment.empty() || segment.front() == '.') return std::nullopt;
    wanted /= std::string(segment);
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  // canonical follows symbolic links and fails for a path that does not exist, so a missing file
  // ends here too.
  const fs::path real = fs::canonical(wanted, ec);
  if (ec || !InsideFolder(real)) return std::nullopt;
  return real;
}

// A regular file whose real path lies in the folder's real path.
bool StaticFolder::InsideFolder(const fs::path& real) const {
  std::error_code ec;
  const fs::path root = fs::canonical(options_.folder, ec);
  if (ec) return false;
  // Compares whole path components, not characters: "/srv/play-old" is not inside "/srv/play". The
  // root has to be used up entirely for the file to count as inside.
  auto [inRoot, inReal] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  (void)inReal;
  return inRoot == root.end() && fs::is_regular_file(real, ec);
}

ApiResponse StaticFolder::Serve(const ApiRequest& r, const fs::path& file) const {
  const auto raw = ValidatorsOf(file);
  if (!raw) return ErrorResponse({ErrorCode::Internal, "cannot read a file of the page"});
  const std::string name = file.filename().string();
  // The type and cache rule come from the plain name; asked about "chroma.wasm.br", ContentTypeOf
  // would see only ".br".
  StaticFile f{ContentTypeOf(name), {}, {}, CacheControlOf(name), raw->etag, raw->lastModified};
  fs::path sent = file;
  for (auto [coding, suffix] : {std::pair{"br", ".br"}, std::pair{"gzip", ".gz"}}) {
    if (!AcceptsEncoding(r.acceptEncoding, coding)) continue;
    std::error_code ec;
    // The copy may itself be a symbolic link, so its real path has to pass the same folder check
    // as the original.
    const fs::path sibling = fs::canonical(fs::path(file.string() + suffix), ec);
    if (ec || !InsideFolder(sibling)) continue;
    auto coded = ValidatorsOf(sibling);
    // A copy older than the file may hold earlier contents and is passed over; the loop then tries
    // the next coding or leaves the plain file.
    if (coded && coded->written >= raw->written) {
      f.contentEncoding = coding;
      // Set before NotModified is asked below, so the client's tag is compared with that of the
      // bytes it would get.
      f.etag = coded->etag;
      sent = sibling;
      break;
    }
  }
  // A 304 or a refused method needs no bytes.
  std::string body;
  if ((r.method == "GET" || r.method == "HEAD") && !NotModified(r, f)) {
    auto bytes = ReadAll(sent);
    if (!bytes) return ErrorResponse({ErrorCode::Internal, "cannot read a file of the page"});
    body = std::move(*bytes);
    // f.body is only a view, so body has to live until ServeStaticFile has copied it.
    f.body = body;
  }
  ApiResponse out = ServeStaticFile(r, f);
  // Tells caches between server and client to keep the compressed and plain answers apart.
  if (out.status == 200 || out.status == 304) out.headers.emplace_back("Vary", "Accept-Encoding");
  return out;
}

ApiResponse StaticFolder::Handle(const ApiRequest& r) const {
  ApiResponse out;
  std::string_view target = r.target;
  size_t q = target.find('?');
  std::string_view path = target.substr(0, q);
  std::error_code ec;
  if (!fs::is_directory(options_.folder, ec)) {
    out = Text(404, options_.missingText + "\n");
  } else if (path.size() == options_.prefix.size()) {
    out = Text(301, "the page is at " + options_.prefix + "/\n");
    // The query survives the redirect: "/play?x=1" goes to "/play/?x=1". The final slash makes the
    // page's relative links resolve under the prefix.
    out.headers.emplace_back("Location", options_.prefix + "/" + std::string(q == std::string_view::npos ? "" : target.substr(q)));
  } else if (auto file = Resolve(path.substr(options_.prefix.size() + 1))) {
    out = Serve(r, *file);
  } else {
    out = Text(404, "no such file in the game's page\n");
  }
  // Added last, so errors and the redirect carry these headers as well.
  for (const auto& h : options_.headers) out.headers.push_back(h);
  return out;
}

}  // namespace chroma::server
