// Static files over HTTP, as pure request handling: the operator console
// serves its page from a table built into the program (server/console), the
// game's listener serves the browser build of the game from a folder
// (StaticFolder). Both answer through ServeStaticFile, which owns the method
// rule (GET and HEAD), the content type, and the conditional request
// (If-None-Match, then If-Modified-Since) that turns into a 304.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/api/Api.h"

namespace chroma::server {

// The Content-Type of a file by its extension ("index.html" → "text/html;
// charset=utf-8", "chroma.wasm" → "application/wasm"); an unknown one is
// "application/octet-stream".
std::string_view ContentTypeOf(std::string_view fileName);

// Percent-decoding of a path segment or a query text ('+' is a space in a
// query). A '%' without two hex digits stays as it is.
std::string PercentDecode(std::string_view text, bool query);

// An HTTP date ("Thu, 24 Dec 2026 12:00:00 GMT") and back; none for a text
// that is not one.
std::string HttpDate(int64_t unixSeconds);
std::optional<int64_t> ParseHttpDate(std::string_view text);

struct StaticFile {
  std::string_view contentType;
  std::string_view body;
  std::string contentEncoding;  // "br", "gzip"; empty: the bytes as they are
  std::string cacheControl;   // empty: no header
  std::string etag;           // "\"...\"", empty: none
  int64_t lastModified = -1;  // Unix seconds, -1: none
};

// True when an Accept-Encoding header takes the coding ("gzip", "br"): it is
// listed, or "*" is, without q=0.
bool AcceptsEncoding(std::string_view header, std::string_view coding);

// GET: the file; HEAD: its header; another method: MethodNotAllowed. A GET
// whose validator matches the file's gets 304 with no body.
ApiResponse ServeStaticFile(const ApiRequest& request, const StaticFile& file);

// The files of one folder under a path prefix: "/play" redirects to
// "/play/", "/play/" is index.html, "/play/a/b.js" is a/b.js. A request
// names a file of the folder or nothing: after percent-decoding, a path with
// a NUL, a backslash, an empty, "." or ".." segment or a hidden name (".x")
// is not found, and so is a file whose real path (symbolic links followed)
// lies outside the folder. A file with a compressed copy beside it
// ("chroma.wasm.br", "chroma.wasm.gz", no older than the file) is sent as
// that copy to a client whose Accept-Encoding takes it, brotli first, with
// Content-Encoding and its own entity tag; every file answer says "Vary:
// Accept-Encoding". The folder is looked up on every request, so a
// page built after the start is served; while it is missing every request,
// the bare prefix too, gets 404 with the missing text.
class StaticFolder {
 public:
  struct Options {
    std::string prefix = "/play";  // no trailing '/'
    std::filesystem::path folder;
    std::string missingText;  // the 404 body while the folder is missing
    // Sent with every answer under the prefix (the page's security policy).
    std::vector<std::pair<std::string, std::string>> headers;
  };

  explicit StaticFolder(Options options);

  // True when the request's path is the prefix or lies under it.
  bool Serves(const ApiRequest& request) const;
  ApiResponse Handle(const ApiRequest& request) const;

  // What a file of the folder is cached for: pages are checked every time
  // ("no-cache", with the validators), files with a content hash in their
  // name ("chroma.3f9a2c1e.wasm") are kept for a year, the rest are checked
  // every time too.
  static std::string CacheControlOf(std::string_view fileName);

 private:
  std::optional<std::filesystem::path> Resolve(std::string_view relative) const;
  bool InsideFolder(const std::filesystem::path& real) const;
  ApiResponse Serve(const ApiRequest& request, const std::filesystem::path& file) const;
  Options options_;
};

}  // namespace chroma::server
